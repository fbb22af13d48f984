#pragma once
// Reads a workbook back with an independent reader: python3-xlrd from
// Debian, run with /usr/bin/python3 (Debian's packages are not visible to
// other Pythons).
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

namespace client_test {

struct ReadBackCell {
  int type = 0;  // xlrd's cell type: 0 empty, 1 text, 2 number, ...
  QString value;
};

struct WorkbookReadBack {
  QString error;  // empty when the file was read
  std::vector<QString> sheets;
  // The first sheet's cells by row, as far as the file holds cells.
  std::vector<std::vector<ReadBackCell>> rows;

  // The cell in sheet row `row` (from 1) and column `column` (from 0); an
  // empty cell outside what the file holds.
  ReadBackCell At(int row, int column) const;
};

WorkbookReadBack ReadBackWorkbook(const std::filesystem::path& file);

}  // namespace client_test
