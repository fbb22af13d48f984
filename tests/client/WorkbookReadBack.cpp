/*
 * Reads a saved workbook back with python3 and xlrd, so that it is judged by a reader other than
 * the client. ReadBackWorkbook runs the embedded script on the file and turns the JSON it prints
 * into sheet names and the first sheet's rows. At then looks up single cells in that result.
 */
#include "WorkbookReadBack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace client_test {
namespace {

// Prints the sheet names and the first sheet's cells as JSON; values that are
// not texts are printed with repr().
constexpr const char* kReader = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
rows = [[[c.ctype, c.value if isinstance(c.value, str) else repr(c.value)] for c in sheet.row(r)]
        for r in range(sheet.nrows)]
json.dump({"sheets": book.sheet_names(), "rows": rows}, sys.stdout)
)";

}  // namespace

ReadBackCell WorkbookReadBack::At(int row, int column) const {
  // Rows count from 1 and columns from 0, so At(1, 0) is rows[0][0]. Anything outside gives an
  // empty cell.
  if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return {};
  const auto& cells = rows[static_cast<std::size_t>(row - 1)];
  if (column < 0 || static_cast<std::size_t>(column) >= cells.size()) return {};
  return cells[static_cast<std::size_t>(column)];
}

WorkbookReadBack ReadBackWorkbook(const std::filesystem::path& file) {
  WorkbookReadBack book;
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QString::fromUtf8(kReader), QString::fromStdString(file.string())});
  // waitForFinished is also false when python cannot be started. On each failure error is set and
  // sheets and rows stay empty.
  if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
    book.error = QStringLiteral("xlrd could not read the file: ") + QString::fromLocal8Bit(python.readAllStandardError());
    return book;
  }
  const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  for (const QJsonValue name : read.value(QStringLiteral("sheets")).toArray()) book.sheets.push_back(name.toString());
  for (const QJsonValue row : read.value(QStringLiteral("rows")).toArray()) {
    std::vector<ReadBackCell> cells;
    for (const QJsonValue cell : row.toArray()) {
      const QJsonArray pair = cell.toArray();
      // The script writes each cell as its xlrd type and then its text.
      cells.push_back({pair.at(0).toInt(), pair.at(1).toString()});
    }
    book.rows.push_back(std::move(cells));
  }
  return book;
}

}  // namespace client_test
