// Unpacking a downloaded file: only a whole, well-formed gzip stream comes
// out, whatever zlib's reader would let through.
#include <gtest/gtest.h>

#include "Start/shared/GzipFile.h"
#include "platform/fs/AppFolder.h"
#include "support/TestAppFolder.h"

namespace {

// gzip.compress(b"hello tarvo\n", mtime=0) and the same text as two members
// (b"hello " and b"tarvo\n"), by Python's gzip module.
const std::string kOneMember("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x28\x49\x2c\x2a\xcb\xe7"
                             "\x02\x00\x8f\x08\xe9\x64\x0c\x00\x00\x00",
                             32);
const std::string kTwoMembers("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x00\x00\xf6\xf9\x81"
                              "\xed\x06\x00\x00\x00\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\x49\x2c\x2a\xcb\xe7"
                              "\x02\x00\x0a\x52\xd9\x16\x06\x00\x00\x00",
                              52);

std::string WithByteFlipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(~bytes[at]);
  return bytes;
}

TEST(UnGzipFile, TakesOnlyWholeGzipStreams) {
  struct Row {
    const char* name;
    std::optional<std::string> source;
    std::optional<std::string> unpacked;  // nullopt: refused
  };
  const Row rows[] = {
      {"one member", kOneMember, "hello tarvo\n"},
      {"two members", kTwoMembers, "hello tarvo\n"},
      {"plain text passed through by zlib", std::string("hello tarvo\n"), std::nullopt},
      {"an html error page", std::string("<html><body>404</body></html>"), std::nullopt},
      {"empty file", std::string(), std::nullopt},
      {"cut in the middle", kOneMember.substr(0, 20), std::nullopt},
      {"cut before the trailer's length", kOneMember.substr(0, 28), std::nullopt},
      {"bad check value", WithByteFlipped(kOneMember, 24), std::nullopt},
      {"second member cut", kTwoMembers.substr(0, 45), std::nullopt},
      {"no source file", std::nullopt, std::nullopt},
  };
  testing_support::TestAppFolder folder(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(folder / "in.gz");
    if (row.source) {
      ASSERT_TRUE(platform::WriteFileAtomically(folder / "in.gz", *row.source));
    }
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "out", "previous"));
    EXPECT_EQ(UnGzipFile(folder / "out", folder / "in.gz"), row.unpacked.has_value());
    std::string out;
    if (row.unpacked) {
      ASSERT_TRUE(platform::ReadWholeFile(folder / "out", out));
      EXPECT_EQ(out, *row.unpacked);
    } else {
      // A failed unpack leaves no half file: the destination is as it was.
      ASSERT_TRUE(platform::ReadWholeFile(folder / "out", out));
      EXPECT_EQ(out, "previous");
    }
  }
}

}  // namespace
