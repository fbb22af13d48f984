#pragma once
// Bitmaps of the skin compiled in as rows of 32-bit pixels (the layout of
// QImage::Format_RGB32, rows top down, no padding), for the window shown
// first: showing them needs no unpacking, no decoding and no copy. The
// skin generator writes the table.

struct SkinPixels {
  int id;
  int width;
  int height;
  const unsigned char* rows;  // 64-byte aligned, in read-only memory
};

extern const SkinPixels kSkinPixels[];
extern const int kSkinPixelsCount;
