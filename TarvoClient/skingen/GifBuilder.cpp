/*
 * Assembles a GIF in memory by appending blocks to bytes_ in the order of the calls. The
 * constructor writes the header, so the caller adds extensions and images next and Trailer last;
 * nothing checks that order. Image data passes through Lzw and then SubBlocks, which the text
 * extensions use as well.
 */
#include "GifBuilder.h"

#include <algorithm>

namespace {

// Number of bits of a colour table that holds `count` entries (1 = 2 entries).
int TableBits(std::size_t count) {
  // Smallest power of two that fits, from 2 to 256 entries: 5 colours give 3 bits, a table of 8.
  int bits = 1;
  while ((std::size_t{1} << bits) < count && bits < 8) ++bits;
  return bits;
}

// LZW with a code size of 8 that never grows: a clear code is sent before the
// table would need a ninth bit, so every code is 9 bits wide. Larger than a
// real encoder's output, but valid for every decoder.
std::string Lzw(const std::vector<std::uint8_t>& pixels) {
  // Codes 0 to 255 are pixels, so new table entries start at 258. The first pixel after a clear
  // adds none, so 253 pixels fill 258 to 509, short of 512, where decoders would switch to ten
  // bits.
  const int clear = 256, end = 257, width = 9, perRun = 253;
  std::string out;
  unsigned long buffer = 0;
  int bits = 0;
  auto put = [&](int code) {
    // Codes are packed lowest bit first. Fewer than 8 bits are left over between calls, so the
    // buffer never holds more than 16.
    buffer |= static_cast<unsigned long>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>(buffer & 0xFF);
      buffer >>= 8;
      bits -= 8;
    }
  };
  int run = 0;
  for (std::uint8_t p : pixels) {
    if (run == 0) put(clear);
    put(p);
    run = (run + 1) % perRun;
  }
  put(end);
  if (bits > 0) out += static_cast<char>(buffer & 0xFF);
  return out;
}

}  // namespace

GifBuilder::GifBuilder(int width, int height, const Palette& global) {
  bytes_ = "GIF89a";
  Word(width);
  Word(height);
  int bits = 0;
  std::string table;
  if (!global.empty()) {
    bits = TableBits(global.size());
    // Table flag, colour resolution and table size minus one: 4 colours need 2 bits and give 0xF1.
    bytes_ += static_cast<char>(0x80 | 0x70 | (bits - 1));
  } else {
    bytes_ += static_cast<char>(0x70);
  }
  bytes_ += '\0';  // background colour index
  bytes_ += '\0';  // aspect ratio
  if (!global.empty()) Table(global, bits);
}

GifBuilder& GifBuilder::Loop(int loops) {
  bytes_ += "\x21\xFF\x0B" "NETSCAPE2.0";
  bytes_ += '\x03';
  bytes_ += '\x01';
  Word(loops);
  // Appended as a char, since an empty string literal would add nothing.
  bytes_ += '\0';
  return *this;
}

GifBuilder& GifBuilder::Comment(const std::string& text) {
  bytes_ += "\x21\xFE";
  SubBlocks(text);
  return *this;
}

GifBuilder& GifBuilder::Control(int delay, int disposal, int transparent) {
  bytes_ += "\x21\xF9\x04";
  // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a transparent
  // index gives 0x09. The block affects the image that follows it.
  bytes_ += static_cast<char>(((disposal & 7) << 2) | (transparent >= 0 ? 1 : 0));
  Word(delay);
  bytes_ += static_cast<char>(transparent >= 0 ? transparent : 0);
  bytes_ += '\0';
  return *this;
}

GifBuilder& GifBuilder::PlainText(const std::string& text) {
  bytes_ += "\x21\x01\x0C";
  bytes_.append(12, '\0');
  SubBlocks(text);
  return *this;
}

GifBuilder& GifBuilder::Image(int x, int y, int width, int height, const std::vector<std::uint8_t>& pixels,
                              const Palette& local) {
  bytes_ += ',';
  Word(x);
  Word(y);
  Word(width);
  Word(height);
  if (!local.empty()) {
    int bits = TableBits(local.size());
    bytes_ += static_cast<char>(0x80 | (bits - 1));
    Table(local, bits);
  } else {
    bytes_ += '\0';
  }
  // Fixed at 8 whatever the table size, because Lzw uses 256 as its clear code.
  bytes_ += '\x08';  // LZW minimum code size
  SubBlocks(Lzw(pixels));
  return *this;
}

GifBuilder& GifBuilder::Trailer() {
  bytes_ += ';';
  return *this;
}

GifBuilder& GifBuilder::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

// Low byte first: 300 becomes 0x2C 0x01. Bits above the sixteenth are lost.
void GifBuilder::Word(int value) {
  bytes_ += static_cast<char>(value & 0xFF);
  bytes_ += static_cast<char>((value >> 8) & 0xFF);
}

void GifBuilder::Table(const Palette& colours, int& sizeBits) {
  const std::size_t entries = std::size_t{1} << sizeBits;
  for (std::size_t i = 0; i < entries; ++i) {
    // Entries beyond the given colours are padded with black, as the file must hold exactly the
    // number announced in the size bits.
    std::uint32_t c = i < colours.size() ? colours[i] : 0;
    bytes_ += static_cast<char>((c >> 16) & 0xFF);
    bytes_ += static_cast<char>((c >> 8) & 0xFF);
    bytes_ += static_cast<char>(c & 0xFF);
  }
}

// Cuts data into length-prefixed pieces and closes with a zero length: 600 bytes become 255, 255
// and 90. Empty data leaves just the terminator.
void GifBuilder::SubBlocks(const std::string& data) {
  for (std::size_t at = 0; at < data.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - at);
    bytes_ += static_cast<char>(n);
    bytes_.append(data, at, n);
  }
  bytes_ += '\0';
}
