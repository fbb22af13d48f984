#pragma once
// Writes GIF89a files block by block. The skin generator draws the client's
// animations with it; tests build well-formed and deliberately broken files.
#include <cstdint>
#include <string>
#include <vector>

class GifBuilder {
 public:
  // Colours as 0xRRGGBB; a table is padded to a power of two (2..256).
  using Palette = std::vector<std::uint32_t>;

  // "GIF89a", the logical screen descriptor and, when `global` is not empty,
  // the global colour table.
  GifBuilder(int width, int height, const Palette& global);

  // NETSCAPE2.0 looping application extension (0 loops = for ever).
  GifBuilder& Loop(int loops = 0);
  GifBuilder& Comment(const std::string& text);
  // Graphic control extension: delay in hundredths of a second, disposal 0-7,
  // transparent index or -1.
  GifBuilder& Control(int delay, int disposal, int transparent = -1);
  // Plain-text extension with a short text.
  GifBuilder& PlainText(const std::string& text);
  // Image descriptor and LZW data; `pixels` holds width*height palette
  // indices, `local` an optional local colour table.
  GifBuilder& Image(int x, int y, int width, int height, const std::vector<std::uint8_t>& pixels,
                    const Palette& local = {});
  GifBuilder& Trailer();
  // Appends arbitrary bytes (for broken files).
  GifBuilder& Raw(const std::string& bytes);

  const std::string& Bytes() const { return bytes_; }

 private:
  void Word(int value);
  void Table(const Palette& colours, int& sizeBits);
  void SubBlocks(const std::string& data);
  std::string bytes_;
};
