#pragma once
// The cells of one sheet counted from A1: rows of GBK texts, every row as
// wide as the sheet. An empty text is an empty cell; every other cell is a
// text cell, numbers and texts beginning with "=" included.
#include <string>
#include <vector>

namespace platform {

using SheetGrid = std::vector<std::vector<std::string>>;

// `rows` rows of `columns` empty cells.
inline SheetGrid MakeSheetGrid(int rows, int columns) {
  return SheetGrid(static_cast<std::size_t>(rows > 0 ? rows : 0),
                   std::vector<std::string>(static_cast<std::size_t>(columns > 0 ? columns : 0)));
}

}  // namespace platform
