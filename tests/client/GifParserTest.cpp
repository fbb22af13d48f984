/*
 * Checks the GIF parser on files put together block by block with GifBuilder, so each expected
 * offset and count can be worked out by hand. ParseGif gives the screen size, the length of the
 * header and one entry for each whole frame; GifBlockAt and GifBlockLength look at a single block,
 * and CutGifFrame uses a parsed entry to make a file with one frame. The cases with broken data
 * hold to one rule: frames that are whole are kept, the search ends at the first block that is not
 * usable, and a file with no whole frame is refused.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "controls/GifParser.h"

using client_test::Solid;
using client_test::TestPalette;
using client_test::TwoFrameGif;

namespace {

TEST(GifParser, ReadsFramesWithTheirPlaceDelayAndDisposal) {
  GifBuilder gif(8, 4, TestPalette());
  gif.Loop().Comment("made by a test");
  // Control takes the delay, in hundredths of a second, and then the disposal; it applies to the
  // image that follows.
  gif.Control(0, 2).Image(0, 0, 4, 4, Solid(4, 4, 1));
  gif.Control(50, 3).Image(4, 1, 3, 2, Solid(3, 2, 3));
  gif.Image(1, 2, 2, 2, Solid(2, 2, 2));  // no control extension
  gif.Trailer();

  GifStructure parsed;
  ASSERT_TRUE(ParseGif(gif.Bytes(), parsed));
  EXPECT_EQ(parsed.width, 8);
  EXPECT_EQ(parsed.height, 4);
  EXPECT_EQ(parsed.globalTableSize, 12u);  // four colours
  // 6 bytes of signature, 7 of screen description and 4 * 3 = 12 of colour table.
  EXPECT_EQ(parsed.headerSize, 25u);
  ASSERT_EQ(parsed.frames.size(), 3u);
  const GifFrameBlock& a = parsed.frames[0];
  const GifFrameBlock& b = parsed.frames[1];
  const GifFrameBlock& c = parsed.frames[2];
  EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.delay, a.disposal), std::make_tuple(0, 0, 4, 4, 0, 2));
  EXPECT_EQ(std::tie(b.x, b.y, b.width, b.height, b.delay, b.disposal), std::make_tuple(4, 1, 3, 2, 50, 3));
  // A delay of -1 means that no control extension was given, which is different from a delay of 0.
  // The disposal is then 0.
  EXPECT_EQ(std::tie(c.x, c.y, c.width, c.height, c.delay, c.disposal), std::make_tuple(1, 2, 2, 2, -1, 0));
  // A frame starts at its control extension, or at its image without one.
  EXPECT_EQ(gif.Bytes()[a.begin], '!');
  EXPECT_EQ(gif.Bytes()[c.begin], ',');
  // end is one past the frame's last byte, so frames that follow each other directly share the
  // offset.
  EXPECT_EQ(a.end, b.begin);
  EXPECT_EQ(b.end, c.begin);
  EXPECT_EQ(c.end, gif.Bytes().size() - 1);  // only the trailer follows
}

TEST(GifParser, FrameDelaysBelowFiveShowForATenthOfASecond) {
  // Delays count hundredths of a second. From 5 up they are taken as they are, so 5 gives 50 ms,
  // while 4 and below, and the -1 for no control, give 100 ms. A delay of 4 thus shows longer than
  // one of 5.
  const std::pair<int, int> cases[] = {{-1, 100}, {0, 100}, {4, 100}, {5, 50}, {50, 500}, {65535, 655350}};
  for (auto [delay, ms] : cases) EXPECT_EQ(GifFrameDelayMs(delay), ms) << delay;
}

TEST(GifParser, ExtensionsBetweenControlAndImageBelongToTheFrame) {
  GifBuilder gif(4, 4, TestPalette());
  gif.Control(7, 1).Comment("inside").Image(0, 0, 4, 4, Solid(4, 4, 2)).Trailer();
  GifStructure parsed;
  ASSERT_TRUE(ParseGif(gif.Bytes(), parsed));
  ASSERT_EQ(parsed.frames.size(), 1u);
  // The control extension comes right after the header, and the comment behind it neither ends the
  // frame nor moves its start.
  EXPECT_EQ(parsed.frames[0].begin, parsed.headerSize);
  EXPECT_EQ(parsed.frames[0].delay, 7);
}

TEST(GifParser, StopsAtPlainTextTrailerAndUnknownBlocks) {
  struct Case {
    const char* name;
    std::string tail;
    std::size_t frames;
  };
  // With no palette the builder's header is 6 + 7 = 13 bytes, so substr(13) leaves just the
  // blocks.
  const Case cases[] = {
      {"plain text", GifBuilder(0, 0, {}).PlainText("hi").Bytes().substr(13), 1},
      {"control then plain text", GifBuilder(0, 0, {}).Control(1, 0).PlainText("hi").Bytes().substr(13), 1},
      {"trailer", ";", 1},
      {"unknown extension", "!\x42\x01x", 1},
      {"garbage", "zzzz", 1},
  };
  for (const Case& c : cases) {
    GifBuilder gif(4, 4, TestPalette());
    // The tail sits between two good images. A count of 1 shows that the search stopped there and
    // did not pick up the second image.
    gif.Image(0, 0, 4, 4, Solid(4, 4, 1)).Raw(c.tail).Image(0, 0, 4, 4, Solid(4, 4, 2)).Trailer();
    GifStructure parsed;
    ASSERT_TRUE(ParseGif(gif.Bytes(), parsed)) << c.name;
    EXPECT_EQ(parsed.frames.size(), c.frames) << c.name;
  }
}

TEST(GifParser, RefusesDataThatIsNotAWholeGifHeaderOrHasNoFrame) {
  const std::string good = TwoFrameGif();
  std::string emptyScreen = good;
  // These two bytes hold the screen's width, so it becomes zero while the rest of the file stays
  // good.
  emptyScreen[6] = emptyScreen[7] = 0;
  std::string hugeTable = GifBuilder(4, 4, {}).Image(0, 0, 4, 4, Solid(4, 4, 0)).Trailer().Bytes();
  hugeTable[10] = static_cast<char>(0x87);  // claims 768 bytes of colour table
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"not a GIF", "\x89PNG\r\n\x1a\n"},
      {"header only", good.substr(0, 6)},
      {"screen cut short", good.substr(0, 12)},
      {"colour table cut short", good.substr(0, 20)},
      {"0 x 0 screen", emptyScreen},
      {"table past the end", hugeTable},
      {"no frame", GifBuilder(4, 4, TestPalette()).Loop().Comment("x").Trailer().Bytes()},
  };
  for (const auto& c : cases) {
    GifStructure parsed;
    // Set to a wrong value beforehand, to show that a refused file also clears what the result
    // held before.
    parsed.width = 99;
    EXPECT_FALSE(ParseGif(c.data, parsed)) << c.name;
    EXPECT_TRUE(parsed.frames.empty()) << c.name;
    EXPECT_EQ(parsed.width, 0) << c.name;
  }
}

TEST(GifParser, EveryTruncationYieldsOnlyWholeFrames) {
  GifBuilder gif(8, 4, TestPalette());
  gif.Loop().Comment("c");
  // This frame brings a colour table of its own, so some of the cuts below fall inside a local
  // table too.
  gif.Control(3, 2).Image(0, 0, 4, 4, Solid(4, 4, 1), TestPalette());
  gif.Control(9, 1).Image(4, 0, 4, 4, Solid(4, 4, 3));
  gif.Trailer();
  const std::string& whole = gif.Bytes();
  GifStructure full;
  ASSERT_TRUE(ParseGif(whole, full));
  ASSERT_EQ(full.frames.size(), 2u);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    GifStructure parsed;
    const bool ok = ParseGif(cut, parsed);
    // A cut exactly at a frame's end still has the whole frame. The longest cut lacks only the
    // trailer and gives both frames, so the trailer is not needed.
    const std::size_t expected = n >= full.frames[1].end ? 2 : n >= full.frames[0].end ? 1 : 0;
    EXPECT_EQ(ok, expected > 0) << n;
    EXPECT_EQ(parsed.frames.size(), expected) << n;
    for (const GifFrameBlock& f : parsed.frames) EXPECT_LE(f.end, n);
  }
}

TEST(GifParser, SubBlockSizesThatPointPastTheEndEndTheSearch) {
  GifBuilder gif(4, 4, TestPalette());
  gif.Image(0, 0, 4, 4, Solid(4, 4, 1));
  std::string bytes = gif.Bytes();
  GifStructure one;
  ASSERT_TRUE(ParseGif(bytes, one));
  // A second image whose first data sub-block claims 200 bytes that are not there.
  bytes += std::string(",\0\0\0\0\x04\0\x04\0\0\x08\xC8" "abc", 15);
  GifStructure parsed;
  // The length 15 is spelled out above because the bytes contain zeros, which would end a plain
  // literal. The bad second image does not spoil the first.
  ASSERT_TRUE(ParseGif(bytes, parsed));
  EXPECT_EQ(parsed.frames.size(), 1u);
  // The first frame's end is where the second image begins. Length 0 means that the block does not
  // fit in the data.
  EXPECT_EQ(GifBlockLength(bytes, one.frames[0].end), 0u);
  // A local colour table that reaches past the end.
  std::string table = gif.Bytes() + std::string(",\0\0\0\0\x04\0\x04\0\x87\x08", 11);
  // The flag byte 0x87 promises 256 * 3 = 768 bytes of table, and only one byte follows it.
  EXPECT_EQ(GifBlockLength(table, one.frames[0].end), 0u);
}

TEST(GifParser, BlockKindsAndLengths) {
  const std::string app = GifBuilder(0, 0, {}).Loop().Bytes().substr(13);
  const std::string comment = GifBuilder(0, 0, {}).Comment("abc").Bytes().substr(13);
  const std::string control = GifBuilder(0, 0, {}).Control(1, 1).Bytes().substr(13);
  const std::string text = GifBuilder(0, 0, {}).PlainText("ab").Bytes().substr(13);
  const struct {
    std::string data;
    GifBlockKind kind;
    std::size_t length;
  } cases[] = {
      {app, GifBlockKind::ApplicationExt, 19},  // 14 + (3, 1, 0, 0) + terminator
      {comment, GifBlockKind::Comment, 7},      // 2 + (3 "abc") + terminator
      {control, GifBlockKind::ControlExt, 8},
      {control.substr(0, 7), GifBlockKind::ControlExt, 0},
      {text, GifBlockKind::PlainText, 19},  // 15 + (2 "ab") + terminator
      {";", GifBlockKind::Trailer, 1},
      {"!", GifBlockKind::Unknown, 0},
      {"?", GifBlockKind::Unknown, 0},
      {"", GifBlockKind::Unknown, 0},
  };
  for (const auto& c : cases) {
    // The kind is known from the first bytes alone: a control extension cut to 7 of its 8 bytes is
    // still one, but has length 0. A lone exclamation mark does not say which extension it is, so
    // it is unknown.
    EXPECT_EQ(GifBlockAt(c.data, 0), c.kind);
    EXPECT_EQ(GifBlockLength(c.data, 0), c.length);
  }
}

TEST(GifParser, CutFrameIsHeaderTableFrameBlocksAndTrailer) {
  const std::string source = TwoFrameGif(0, 50);
  GifStructure parsed;
  ASSERT_TRUE(ParseGif(source, parsed));
  ASSERT_EQ(parsed.frames.size(), 2u);
  const GifFrameBlock& second = parsed.frames[1];
  const std::string cut = CutGifFrame(source, parsed, second);
  // The header is copied unchanged, so the cut file keeps the full screen size and the shared
  // colour table.
  EXPECT_EQ(cut, source.substr(0, parsed.headerSize) + source.substr(second.begin, second.end - second.begin) + ";");
  GifStructure single;
  ASSERT_TRUE(ParseGif(cut, single));
  ASSERT_EQ(single.frames.size(), 1u);
  // The frame keeps its place on the full screen and is not moved to the corner.
  EXPECT_EQ(single.frames[0].x, 4);
  EXPECT_EQ(single.frames[0].delay, 50);
}

}  // namespace
