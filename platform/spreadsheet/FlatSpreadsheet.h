#pragma once
// The document the client hands the spreadsheet application: a flat
// OpenDocument spreadsheet (one UTF-8 XML file).
#include <string>
#include <string_view>

#include "platform/spreadsheet/SheetGrid.h"

namespace platform {

// `grid` as a flat OpenDocument spreadsheet with one sheet named `sheetName`
// (GBK), as wide as the grid's first row. Every non-empty cell is a text cell
// holding its text as it stands: blanks keep their number and place, and a
// text beginning with "=" stays text. Tabs and line feeds stay tabs and line
// breaks; other control characters, which XML cannot carry, are left out.
std::string FlatSpreadsheet(const SheetGrid& grid, std::string_view sheetName);

}  // namespace platform
