#include "pages/SheetExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <ctime>
#include <filesystem>

#include "MsgDialog.h"
#include "controls/CMyListCtrl.h"
#include "controls/CSubDlg.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "controls/OwnerPlacement.h"
#include "platform/spreadsheet/FlatSpreadsheet.h"
#include "platform/spreadsheet/SpreadsheetApp.h"

namespace {

// The sheet the records go to.
constexpr const char* kSheetName = "Sheet1";

// The export's start time as the default file name, "%Y%m%d%H%M%S".
QString DefaultFileName(std::time_t start) {
  std::tm local{};
  char text[32] = {};
  if (localtime_r(&start, &local) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) == 0) {
    return {};
  }
  return QString::fromLatin1(text);
}

// The file the user picks, "xls" added to a name without an extension; an
// existing file only once the user agreed to replace it. Empty: cancelled.
QString AskExportPath(QWidget* parent, const QString& defaultName) {
  QFileDialog dialog(parent);
  OpenCentredOn(&dialog, parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("xls"));
  dialog.setNameFilters({QStringLiteral("EXCEL Files (*.xls)"), QStringLiteral("All Files (*.*)")});
  dialog.setDirectory(QDir::home());
  dialog.selectFile(defaultName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

}  // namespace

void ExportSheet(CSubDlg& page, const CMyListCtrl& list, const std::string& title, int records,
                 const std::function<void(platform::SheetGrid&, int)>& fillRows) {
  platform::SpreadsheetApp application;
  if (!application.Start()) {
    ClientMessageBox(&page, GbkToQString(kExportNoApplication));
    return;
  }
  // One moment names the file and dates the report.
  const std::time_t start = std::time(nullptr);
  const QString path = AskExportPath(&page, DefaultFileName(start));
  if (path.isEmpty()) return;

  platform::SheetGrid grid;
  const int firstRow = CSubDlg::FillSheetHeader(list, grid, title, start, records);
  fillRows(grid, firstRow);

  // The application runs for seconds: the page keeps painting meanwhile.
  // The worker ends well whatever the save gave, so that the wait dialog
  // closes by itself and the outcome comes in a box of its own.
  const std::filesystem::path target = QFile::encodeName(path).toStdString();
  bool saved = false;
  const int answer = DoModalWorker([&application, &grid, &target, &saved] {
    saved = application.SaveAs(platform::FlatSpreadsheet(grid, kSheetName), target);
    return 0;
  }, kWaitFirstLine, &page);
  ClientMessageBox(&page, GbkToQString(answer == IDOK && saved ? kExportDone : kExportFailed));
}
