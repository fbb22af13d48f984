/*
 * Sizes a page to its background picture and builds the head of an export sheet. Column titles are
 * converted to GBK, then measured and cut in bytes.
 */
#include "controls/CSubDlg.h"

#include "controls/CMyListCtrl.h"
#include "controls/GbkString.h"

namespace {

// The longest column title the sheet takes, in bytes.
constexpr std::size_t kMaxTitleBytes = 255;

// `gbk` cut to `limit` bytes without splitting a character.
std::string CutGbk(std::string gbk, std::size_t limit) {
  // Steps by whole characters, counting a byte from 0x81 up as the first of two. With a limit of
  // 2, an ASCII letter followed by a two-byte character keeps only the letter, as 1 + 2 exceeds 2.
  std::size_t keep = 0;
  while (keep < gbk.size()) {
    const std::size_t width = static_cast<unsigned char>(gbk[keep]) >= 0x81 ? 2 : 1;
    if (keep + width > limit) break;
    keep += width;
  }
  gbk.resize(keep);
  return gbk;
}

// Empty when the time cannot be converted or formatted.
std::string ReportTime(std::time_t time) {
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return {};
  }
  return text;
}

}  // namespace

CSubDlg::CSubDlg(int nIDTemplate, QWidget* parent) : SkinDialog(nIDTemplate, parent) {
  if (parent) {
    setWindowFlags(Qt::Widget);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  }
}

bool CSubDlg::OnInitDialog() {
  if (!m_bmpBack.isNull()) resize(m_bmpBack.size());
  return true;
}

int CSubDlg::FillSheetHeader(const CMyListCtrl& list, platform::SheetGrid& grid, const std::string& title,
                             std::time_t time, int n) {
  const int columns = list.columnCount();
  // For n = 3 that is 10 rows: records in rows 6 to 8 and row 9 left over.
  grid = platform::MakeSheetGrid(n + 7, columns);
  // Without columns there is no cell to write.
  if (columns == 0) return 6;
  grid[1][0] = title;
  grid[3][0] = "报表生成时间：" + ReportTime(time);
  for (int c = 0; c < columns; ++c) {
    const QTableWidgetItem* item = list.horizontalHeaderItem(c);
    grid[5][static_cast<std::size_t>(c)] = item ? CutGbk(QStringToGbk(item->text()), kMaxTitleBytes) : std::string();
  }
  return 6;
}
