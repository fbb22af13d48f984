/*
 * Walks GIF data block by block without decoding pixels. ParseGif checks the header and screen,
 * then has NextGraphicBlock advance one shared offset from frame to frame. GifBlockLength both
 * guards the field reads and ends the walk, since it gives 0 for a block that does not fit. Frames
 * hold offsets, not bytes, so CutGifFrame needs the same data that was parsed.
 */
#include "controls/GifParser.h"

#include <optional>

namespace {

// Six bytes of signature and version, then seven of screen descriptor.
constexpr std::size_t kScreenHeader = 13;

// The cast keeps bytes from 0x80 up from turning negative where char is signed.
unsigned Byte(std::string_view data, std::size_t at) { return static_cast<unsigned char>(data[at]); }

// Low byte first: 2C 01 is 0x2C + 0x100 = 300.
unsigned Word(std::string_view data, std::size_t at) { return Byte(data, at) | (Byte(data, at + 1) << 8); }

// Subtracts rather than adding offset and length, so a large length cannot wrap round and pass.
bool Holds(std::string_view data, std::size_t offset, std::size_t length) {
  return offset <= data.size() && length <= data.size() - offset;
}

// Length of a chain of sub-blocks with its terminator; 0 when it runs past
// the end.
std::size_t SubBlocks(std::string_view data, std::size_t offset) {
  // The bytes 02 AA BB 00 give 3 + 1 = 4. An empty chain is its terminator alone and gives 1,
  // which leaves 0 free to mean failure.
  std::size_t at = offset;
  while (true) {
    if (!Holds(data, at, 1)) return 0;
    const std::size_t n = Byte(data, at);
    if (!Holds(data, at, 1 + n)) return 0;
    at += 1 + n;
    if (n == 0) return at - offset;
  }
}

// The top bit says whether a table exists and the low three bits give its size: 0x81 means 4
// colours, 12 bytes; 0x87 means 256 colours, 768 bytes.
std::size_t ColourTable(unsigned packed) { return packed & 0x80 ? 3u * (1u << ((packed & 7) + 1)) : 0u; }

// The next frame from `at`, which moves past it.
std::optional<GifFrameBlock> NextGraphicBlock(std::string_view data, std::size_t& at) {
  GifFrameBlock frame;
  bool started = false;
  while (true) {
    const GifBlockKind kind = GifBlockAt(data, at);
    const std::size_t length = GifBlockLength(data, at);
    // A length above 0 proves that the whole block lies in the data, so the fixed offsets read
    // below need no checks of their own.
    if (length == 0) return std::nullopt;
    switch (kind) {
      case GifBlockKind::ApplicationExt:
      case GifBlockKind::Comment:
        at += length;
        break;
      case GifBlockKind::ControlExt:
        // The first control extension fixes where the frame begins; a later one before the image
        // replaces delay and disposal but leaves the start alone.
        if (!started) frame.begin = at;
        started = true;
        // Disposal sits in bits 2 to 4 of the packed byte: 0x09 gives 2.
        frame.disposal = static_cast<int>((Byte(data, at + 3) >> 2) & 7);
        frame.delay = static_cast<int>(Word(data, at + 4));
        at += length;
        break;
      case GifBlockKind::Image:
        if (!started) frame.begin = at;
        frame.x = static_cast<int>(Word(data, at + 1));
        frame.y = static_cast<int>(Word(data, at + 3));
        frame.width = static_cast<int>(Word(data, at + 5));
        frame.height = static_cast<int>(Word(data, at + 7));
        at += length;
        frame.end = at;
        return frame;
      default:  // plain text, trailer
        // A control extension already read for this frame is dropped with it.
        return std::nullopt;
    }
  }
}

}  // namespace

bool IsGifData(std::string_view data) { return data.substr(0, 3) == "GIF"; }

GifBlockKind GifBlockAt(std::string_view data, std::size_t offset) {
  if (!Holds(data, offset, 1)) return GifBlockKind::Unknown;
  switch (data[offset]) {
    case ',': return GifBlockKind::Image;
    case ';': return GifBlockKind::Trailer;
    case '!':
      if (!Holds(data, offset, 2)) return GifBlockKind::Unknown;
      switch (Byte(data, offset + 1)) {
        case 0xFF: return GifBlockKind::ApplicationExt;
        case 0xFE: return GifBlockKind::Comment;
        case 0xF9: return GifBlockKind::ControlExt;
        case 0x01: return GifBlockKind::PlainText;
        default: return GifBlockKind::Unknown;
      }
    default: return GifBlockKind::Unknown;
  }
}

std::size_t GifBlockLength(std::string_view data, std::size_t offset) {
  std::size_t fixed = 0;
  switch (GifBlockAt(data, offset)) {
    // Introducer, label, size byte and 11 identifier bytes; the size byte itself is not consulted.
    case GifBlockKind::ApplicationExt: fixed = 14; break;
    case GifBlockKind::Comment: fixed = 2; break;
    case GifBlockKind::ControlExt: return Holds(data, offset, 8) ? 8 : 0;
    case GifBlockKind::PlainText: fixed = 15; break;
    case GifBlockKind::Trailer: return 1;
    case GifBlockKind::Image:
      if (!Holds(data, offset, 11)) return 0;
      // Ten descriptor bytes and the LZW code size byte surround the optional local colour table.
      // With a table of 4 colours that makes 11 + 12 = 23 bytes before the sub-blocks.
      fixed = 11 + ColourTable(Byte(data, offset + 9));
      break;
    case GifBlockKind::Unknown: return 0;
  }
  if (!Holds(data, offset, fixed)) return 0;
  const std::size_t chain = SubBlocks(data, offset + fixed);
  return chain == 0 ? 0 : fixed + chain;
}

bool ParseGif(std::string_view data, GifStructure& out) {
  // Cleared first and filled only on success, so a failed parse leaves an empty structure.
  out = GifStructure{};
  // The size check also covers the reads at offsets 6 to 10 below.
  if (!IsGifData(data) || data.size() < kScreenHeader) return false;
  GifStructure gif;
  gif.width = static_cast<int>(Word(data, 6));
  gif.height = static_cast<int>(Word(data, 8));
  if (gif.width == 0 || gif.height == 0) return false;
  gif.globalTableSize = ColourTable(Byte(data, 10));
  gif.headerSize = kScreenHeader + gif.globalTableSize;
  if (gif.headerSize > data.size()) return false;
  std::size_t at = gif.headerSize;
  while (auto frame = NextGraphicBlock(data, at)) gif.frames.push_back(*frame);
  if (gif.frames.empty()) return false;
  out = std::move(gif);
  return true;
}

std::string CutGifFrame(std::string_view data, const GifStructure& gif, const GifFrameBlock& frame) {
  std::string cut;
  cut.reserve(gif.headerSize + (frame.end - frame.begin) + 1);
  cut.append(data.substr(0, gif.headerSize));
  // The frame keeps its position on the full logical screen, as the header is copied unchanged.
  cut.append(data.substr(frame.begin, frame.end - frame.begin));
  cut.push_back(';');
  return cut;
}

// A delay of 4 gives 100 ms but 5 gives 50 ms; the -1 of a frame without a control extension also
// gives 100.
int GifFrameDelayMs(int delay) { return delay < 5 ? 100 : delay * 10; }
