#pragma once
// The block structure of GIF data: which frames it holds, where each frame's
// blocks lie, and the standalone single-frame GIF of each. Every read is
// checked against the data's end: truncated or hostile data yields no frame.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class GifBlockKind { ApplicationExt, Comment, ControlExt, PlainText, Image, Trailer, Unknown };

struct GifFrameBlock {
  std::size_t begin = 0;  // the control extension, or the image descriptor without one
  std::size_t end = 0;    // one past the image data
  int x = 0, y = 0, width = 0, height = 0;
  int delay = -1;    // hundredths of a second; -1 without a control extension
  int disposal = 0;  // 0 without a control extension
};

struct GifStructure {
  int width = 0, height = 0;        // logical screen
  std::size_t globalTableSize = 0;  // bytes, 0 without a table
  std::size_t headerSize = 0;       // header, screen descriptor and table
  std::vector<GifFrameBlock> frames;
};

// Whether the data begins with "GIF" (the version is not looked at).
bool IsGifData(std::string_view data);

// Kind of the block that starts at `offset` (Unknown past the end).
GifBlockKind GifBlockAt(std::string_view data, std::size_t offset);

// Length of the block at `offset` with its sub-blocks; 0 for an unknown
// block or one that reaches past the end of the data.
std::size_t GifBlockLength(std::string_view data, std::size_t offset);

// Reads the screen and the frames. False when the data is not a GIF, is too
// short for its header and colour table, has an empty screen, or holds no
// frame. Frames stop at the trailer, at a plain-text extension, and at an
// unknown or truncated block.
bool ParseGif(std::string_view data, GifStructure& out);

// The standalone GIF of one frame: header, screen descriptor and global
// table, the frame's blocks, and the trailer.
std::string CutGifFrame(std::string_view data, const GifStructure& gif, const GifFrameBlock& frame);

// How long a frame stays, in milliseconds: delay x 10, or 100 below 5.
int GifFrameDelayMs(int delay);
