// The export of the record and bill-payment pages: the document handed to
// the spreadsheet application and the sheet's head as known answers, then
// whole exports through the pages with the save dialog answered as a user
// would. Workbooks written by LibreOffice Calc are read back with xlrd;
// those tests are skipped only where Calc is not installed. The failures
// run a stand-in program of the test's own in Calc's place.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest/QTest>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "ListPageFixture.h"
#include "MsgDialog.h"
#include "WorkbookReadBack.h"
#include "controls/CMyListCtrl.h"
#include "controls/CSubDlg.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgPayLife.h"
#include "pages/CDlgRecord.h"
#include "platform/fs/AppFolder.h"
#include "platform/spreadsheet/FlatSpreadsheet.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "sim/appserver/SimListRecords.h"

using namespace client_test;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// The document and the sheet's head.

struct TextCase {
  const char* text;       // GBK
  // UTF-8, unlike the text beside it, so the Chinese case spells its paragraph as byte escapes
  // while the input stands as a plain literal.
  const char* paragraph;  // the cell's text paragraph in the document
};

TEST(FlatSpreadsheet, CellTextsComeBackAsTheyStand) {
  // A single space between two characters stays a space. A leading or trailing space, one before a
  // tab, and those after the first in a run become text:s elements, with a count when there is
  // more than one: three spaces inside a text give one plain space and a count of 2, but three
  // spaces alone give a count of 3. Control characters other than tab and newline drop out. The
  // \x01 literal is split because the b after it would otherwise be read as part of the hex
  // escape.
  const TextCase cases[] = {
      {"abc", "<text:p>abc</text:p>"},
      {"a b", "<text:p>a b</text:p>"},
      {" a", "<text:p><text:s/>a</text:p>"},
      {"a  b", "<text:p>a <text:s/>b</text:p>"},
      {"a   b", "<text:p>a <text:s text:c=\"2\"/>b</text:p>"},
      {"a ", "<text:p>a<text:s/></text:p>"},
      {"   ", "<text:p><text:s text:c=\"3\"/></text:p>"},
      {"a\tb\nc", "<text:p>a<text:tab/>b<text:line-break/>c</text:p>"},
      {"a \tb", "<text:p>a<text:s/><text:tab/>b</text:p>"},
      {"a\x01" "b\rc", "<text:p>abc</text:p>"},
      {"=1+1", "<text:p>=1+1</text:p>"},
      {"<&>\"", "<text:p>&lt;&amp;&gt;\"</text:p>"},
      {"重庆", "<text:p>\xE9\x87\x8D\xE5\xBA\x86</text:p>"},
  };
  for (const TextCase& c : cases) {
    const std::string document = platform::FlatSpreadsheet({{c.text}}, "Sheet1");
    // The search is for the whole cell element, closing tags included, so surplus text before or
    // after the expected content fails the case too.
    const std::string cell = std::string("<table:table-cell office:value-type=\"string\">") + c.paragraph +
                             "</table:table-cell>";
    EXPECT_NE(document.find(cell), std::string::npos) << GbkToQString(c.text).toStdString() << "\n" << document;
  }
}

TEST(FlatSpreadsheet, OneSheetOfTextCellsAndEmptyOnes) {
  // An empty string becomes a cell without value type or paragraph, and a row of nothing but empty
  // strings is still written, which keeps the rows below at their numbers. The repeat count of 2
  // is the width of the grid.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
      "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">"
      "<table:table-column table:number-columns-repeated=\"2\"/>"
      "<table:table-row><table:table-cell/><table:table-cell/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>1</text:p></table:table-cell>"
      "<table:table-cell/></table:table-row>"
      "</table:table></office:spreadsheet></office:body></office:document>";
  EXPECT_EQ(platform::FlatSpreadsheet({{"", ""}, {"1", ""}}, "Sheet1"), expected);
}

TEST(FlatSpreadsheet, FileUrlEncodesEverythingButPlainNameCharacters) {
  // The path is encoded byte by byte: a space gives %20 and one three-byte UTF-8 character gives
  // %E6%96%87. Slash, tilde, underscore, hyphen and dot pass through unchanged.
  EXPECT_EQ(platform::FileUrl("/home/a b/Tarvo/\xE6\x96\x87~x_y-1.z"),
            "file:///home/a%20b/Tarvo/%E6%96%87~x_y-1.z");
}

struct HeaderCase {
  std::vector<std::string> titles;  // after "序号"
  int records;
  // Index 5 counted from zero, so the sixth row of the sheet. It differs from the titles where a
  // long one is cut.
  std::vector<std::string> row5;    // what the sheet takes
};

class SheetHeaderTest : public testing::Test {
 protected:
  // The report time is written in local time, so the zone is pinned for the length of a test.
  // 1709259300 is 02:15 UTC, which reads 10:15 here on whatever machine runs the test.
  ScopedTimeZone zone_{"Asia/Shanghai"};
};

TEST_F(SheetHeaderTest, TitleTimeAndColumnTitlesOverRecordsAndTheEmptyRowAfter) {
  std::string wide;  // 128 x "中": 256 bytes
  for (int i = 0; i < 128; ++i) wide += "\xD6\xD0";
  // 127 whole characters. The two long cases together pin the cut at 255 bytes without splitting a
  // character: "a" plus 254 bytes fills 255 exactly, while the title of only two-byte characters
  // must stop at 254, because byte 255 would be half of one.
  const std::string kept = wide.substr(0, 254);
  const HeaderCase cases[] = {
      {{"系统订单号", "卡号"}, 2, {"序号", "系统订单号", "卡号"}},
      {{"a" + wide}, 0, {"序号", "a" + kept}},
      {{wide}, 30, {"序号", kept}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.records);
    CMyListCtrl list;
    list.InsertColumn(0, GbkToQString("序号"), 40);
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
      // Column 0 is already taken by the running number, so the titles start at 1.
      list.InsertColumn(static_cast<int>(i) + 1, GbkToQString(c.titles[i]), 100);
    }
    platform::SheetGrid grid;
    // 2024-03-01 10:15:00 in Shanghai.
    EXPECT_EQ(CSubDlg::FillSheetHeader(list, grid, "充值记录", 1709259300, c.records), 6);
    const std::size_t columns = c.titles.size() + 1;
    // Six head rows, one row for each record and one empty row after them: 2 records give 9 rows,
    // and 0 records still give 7. The value 6 returned above is the index of the first record's
    // row.
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(c.records + 7));
    // The comparison covers the whole grid, so a text in a spacer row or in the rows reserved for
    // records fails as well.
    platform::SheetGrid expected = platform::MakeSheetGrid(c.records + 7, static_cast<int>(columns));
    expected[1][0] = "充值记录";
    expected[3][0] = "报表生成时间：2024-03-01 10:15:00";
    expected[5] = c.row5;
    EXPECT_EQ(grid, expected);
  }
}

// ---------------------------------------------------------------------------
// Exports through the pages.

bool CalcInstalled() { return ::access(platform::DefaultSpreadsheetSetup().program.c_str(), X_OK) == 0; }

// Processes still running (zombies do not run) whose command line holds `text`.
int RunningWith(const std::string& text) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Processes are the entries of /proc whose names are all digits; the rest describe the system.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline, stat;
    // A process may end between the listing and this read, in which case it is passed over.
    if (!platform::ReadWholeFile(entry.path() / "cmdline", cmdline)) continue;
    if (cmdline.find(text) == std::string::npos) continue;
    if (platform::ReadWholeFile(entry.path() / "stat", stat)) {
      // The state letter stands two places after the parenthesis that closes the program name. The
      // name may itself hold spaces and parentheses, so the search runs from the end: in "12 (a)
      // b) S 1" it finds the second one and reads S.
      const std::size_t close = stat.rfind(')');
      if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    }
    ++count;
  }
  return count;
}

// A process that runs and is not a zombie.
bool IsRunning(const std::string& pid) {
  std::string stat;
  // An empty pid is turned away first, since the path built from it would be /proc/stat, which
  // belongs to no process. A stat file that cannot be read means the process is gone.
  if (pid.empty() || !platform::ReadWholeFile(fs::path("/proc") / pid / "stat", stat)) return false;
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Both pages run against the simulated server, with a spreadsheet setup that belongs to the test.
// Tests that need a real workbook keep the default program; the others change setup_ and pass it
// to OverrideSpreadsheetSetup again before they export.
class SheetExportTest : public ListPageTest {
 protected:
  SheetExportTest() {
    setup_ = platform::DefaultSpreadsheetSetup();
    // The profile lies in the test's own folder, so its path marks the processes of this test:
    // RunningWith searches the command lines for it.
    setup_.profile = folder_ / "spreadsheet-profile";
    // Shorter than the 150 seconds the drivers wait, so a hanging application ends in the export's
    // own failure before the driver gives up.
    setup_.limit = std::chrono::seconds(100);
    platform::OverrideSpreadsheetSetup(setup_);
    record_.Create(CDlgRecord::IDD, nullptr);
    payLife_.Create(CDlgPayLife::IDD, nullptr);
  }
  ~SheetExportTest() override { platform::OverrideSpreadsheetSetup(std::nullopt); }

  // Calc replaced by a shell script of the test's own.
  void UseStandIn(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    const fs::path program = folder_ / "calc-stand-in";
    // The mode matters: without the execute bits the export would stop before its save dialog, as
    // it does for "not-a-program".
    ASSERT_TRUE(platform::WriteFileAtomically(program, "#!/bin/sh\n" + script, 0755));
    setup_.program = program;
    setup_.limit = limit;
    platform::OverrideSpreadsheetSetup(setup_);
  }
  // The record page showing `count` CZOS records.
  void ShowRecords(std::vector<sim::SimListRecord> records) {
    // The list has to be in place before the click, because that click sends the query that
    // fetches it.
    accounts_->SetList("CZOS", records);
    record_.show();
    RunQuery([&] { Click(record_, CDlgRecord::IDC_QUERY); });
  }
  static void Click(QWidget& page, int id) {
    QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(&page, id)), Qt::LeftButton);
  }
  // A driver step: in the save dialog, type `path` (absolute) and save.
  static bool SaveAs(const QString& path) {
    auto* dialog = ActiveModal<QFileDialog>();
    // fileNameEdit is the object name inside Qt's own dialog; a native one would have no such
    // child. Returning false while the dialog or its field is not there yet makes the driver try
    // the step again.
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) return false;
    // The accept below is called through QDialog because QFileDialog declares its override
    // protected. The call is virtual, so the file dialog's checks still run.
    name->setText(path);
    // The dialog's own accept: it checks the name and asks before replacing.
    static_cast<QDialog*>(dialog)->accept();
    return true;
  }
  // Exports from `page`, the save dialog answered with `path`; fails when
  // the export does not end within its bound. With `waitLine`, the save is
  // one that takes a while: the first line of its wait dialog goes there.
  void ExportTo(QWidget& page, const QString& path, QString* waitLine = nullptr) {
    Driver driver(150000);
    driver.Then([path] { return SaveAs(path); });
    // Added only on request: an export that ends at once may never be seen with its wait dialog,
    // and the driver would then be left with an unfinished step.
    if (waitLine) {
      driver.Then([waitLine] {
        auto* wait = ActiveModal<MsgDialog>();
        if (!wait) return false;
        *waitLine = wait->LineText(1);
        return true;
      });
    }
    // Started before the click, because the click does not return until the modal dialogs it opens
    // have been answered.
    driver.Start();
    // The bill-payment page comes through here too, so this id must name the export button on both
    // pages.
    Click(page, CDlgRecord::IDC_EXPORT);
    EXPECT_TRUE(driver.Finished());
  }
  static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

  platform::SpreadsheetSetup setup_;
  CDlgRecord record_;
  CDlgPayLife payLife_;
};

TEST_F(SheetExportTest, WithoutTheApplicationTheExportStopsBeforeTheSaveDialog) {
  ShowRecords(sim::SimCardTrades(1));
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "not-a-program", "text", 0644));
  fs::create_directory(folder_ / "a-folder");
  // A path that does not exist, a file without execute permission and a folder. The folder is a
  // case of its own because its execute bit means it may be entered, so a bare permission check
  // would accept it.
  for (const fs::path& program : {folder_ / "no-such-program", folder_ / "not-a-program", folder_ / "a-folder"}) {
    SCOPED_TRACE(program.string());
    boxes_.clear();
    setup_.program = program;
    platform::OverrideSpreadsheetSetup(setup_);
    bool dialogShown = false;
    Driver watch(5000);
    // This step never reports itself done, so it keeps watching for as long as the driver runs.
    // Should a save dialog appear, it is closed, so the test fails instead of hanging.
    watch.Then([&dialogShown] {
      if (auto* dialog = ActiveModal<QFileDialog>()) {
        dialogShown = true;
        dialog->reject();
      }
      return false;
    });
    watch.Start();
    Click(record_, CDlgRecord::IDC_EXPORT);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("启动Excel服务器失败!")});
    EXPECT_FALSE(dialogShown);
  }
}

TEST_F(SheetExportTest, SaveDialogOffersTheStartTimeAsNameAndCancelWritesNothing) {
  ShowRecords(sim::SimCardTrades(2));
  UseStandIn("touch \"$0.ran\"\n");
  QString offered;
  QStringList filters;
  bool saving = false;
  Driver driver(15000);
  driver.Then([&] {
    auto* dialog = ActiveModal<QFileDialog>();
    if (!dialog) return false;
    offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    filters = dialog->nameFilters();
    saving = dialog->acceptMode() == QFileDialog::AcceptSave;
    dialog->reject();
    return true;
  });
  // The name holds whole seconds, so a second is allowed on either side: an export begun at
  // 12:00:00.7 is named 12:00:00, which would lie before an unadjusted start.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  driver.Start();
  Click(record_, CDlgRecord::IDC_EXPORT);
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  ASSERT_TRUE(driver.Finished());

  const std::regex name("\\d{14}\\.xls");
  ASSERT_TRUE(std::regex_match(offered.toStdString(), name)) << offered.toStdString();
  const QDateTime named = QDateTime::fromString(offered.left(14), QStringLiteral("yyyyMMddHHmmss"));
  EXPECT_GE(named, before);
  EXPECT_LE(named, after);
  EXPECT_EQ(filters, (QStringList{QStringLiteral("EXCEL Files (*.xls)"), QStringLiteral("All Files (*.*)")}));
  EXPECT_TRUE(saving);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{});
  EXPECT_FALSE(fs::exists(folder_ / "calc-stand-in.ran")) << "nothing was handed to the application";
}

// The save dialog is Qt's own: its buttons, labels and column titles read
// Chinese (the file type filters are the export's own texts). It opens
// centred on the page, here one inside a larger window.
TEST_F(SheetExportTest, SaveDialogReadsChineseAndOpensCentredOnThePage) {
  QWidget window;
  window.setGeometry(40, 40, 1200, 900);
  record_.setParent(&window, Qt::Widget);
  record_.move(300, 250);
  // The window deletes its children when it goes, and record_ is a member that must not be deleted
  // that way. The guard is declared after the window, so it runs first and takes the page out.
  const auto release = qScopeGuard([this] { record_.setParent(nullptr); });
  window.show();
  ShowRecords(sim::SimCardTrades(1));
  UseStandIn("exit 0\n");
  QPointF dialogCentre;
  QString accept, reject;
  QStringList labels, columns;
  Driver driver(15000);
  driver.Then([&] {
    auto* dialog = ActiveModal<QFileDialog>();
    if (!dialog || !dialog->isVisible()) return false;
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!buttons) return false;
    for (QAbstractButton* button : buttons->buttons()) {
      // Buttons are told apart by role, so a wrong text shows up in the comparison and not as a
      // button that was not found.
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) accept = button->text();
      if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole) reject = button->text();
    }
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->isVisible()) labels << label->text();
    }
    if (auto* view = dialog->findChild<QTreeView*>()) {
      for (int c = 0; c < view->model()->columnCount(); ++c)
        columns << view->model()->headerData(c, Qt::Horizontal).toString();
    }
    // Measured inside the step, while the dialog is on screen, and with its window frame included.
    dialogCentre = QRectF(dialog->frameGeometry()).center();
    SaveScreenShot("export-save-dialog");
    dialog->reject();
    return true;
  });
  driver.Start();
  Click(record_, CDlgRecord::IDC_EXPORT);
  ASSERT_TRUE(driver.Finished());
  EXPECT_EQ(accept, QStringLiteral("保存(&S)"));
  EXPECT_EQ(reject, QStringLiteral("取消"));
  // The page is a child here and its own position is relative to the window, so it is mapped to
  // the screen before the comparison. One pixel of tolerance covers odd sizes.
  const QPointF pageCentre = QRectF(record_.mapToGlobal(QPoint(0, 0)), record_.size()).center();
  EXPECT_NEAR(dialogCentre.x(), pageCentre.x(), 1.0);
  EXPECT_NEAR(dialogCentre.y(), pageCentre.y(), 1.0);
  EXPECT_EQ(labels, (QStringList{QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                 QStringLiteral("文件类型：")}));
  EXPECT_EQ(columns, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"), QStringLiteral("类型"),
                                  QStringLiteral("修改日期")}));
}

TEST_F(SheetExportTest, ApplicationThatFailsOrOutlivesItsLimitGivesTheFailureAndLeavesNothingRunning) {
  ShowRecords(sim::SimCardTrades(2));
  // The application runs behind the wait dialog, the window's events go on.
  auto exportFails = [this](const std::string& script, std::chrono::milliseconds limit) {
    boxes_.clear();
    UseStandIn(script, limit);
    const auto start = std::chrono::steady_clock::now();
    QString waitLine;
    // Only the runs with a shortened limit last long enough for the wait dialog to be read for
    // certain.
    const bool lasts = limit < std::chrono::seconds(100);
    ExportTo(record_, Q(folder_ / "late.xls"), lasts ? &waitLine : nullptr);
    if (lasts) {
      EXPECT_EQ(waitLine, GbkToQString("处理中，请稍后......"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("导出失败")});
    EXPECT_FALSE(fs::exists(folder_ / "late.xls"));
  };
  {
    SCOPED_TRACE("ends well without a workbook");
    exportFails("exit 0\n", std::chrono::seconds(100));
  }
  {
    SCOPED_TRACE("ends with a failure");
    exportFails("exit 3\n", std::chrono::seconds(100));
  }
  // Still runs at the limit, with a child. The limit counts from the start,
  // so a stand-in slow to start (a busy machine) may be killed before it has
  // its child; such a run shows nothing about the child (it still leaves
  // nothing running) and is made again with twice the limit.
  const fs::path leaderFile = folder_ / "pid.leader";
  const fs::path childFile = folder_ / "pid.child";
  // The child's pid is written before the leader's, so a filled leader file means the child was
  // started and recorded. exec replaces the shell without changing its pid, so $$ still names the
  // process the export started.
  const std::string script = "sleep 600 &\necho $! > \"" + childFile.string() + "\"\necho $$ > \"" +
                             leaderFile.string() + "\"\nexec sleep 600\n";
  std::string leader;
  std::string child;
  std::chrono::milliseconds limit = std::chrono::seconds(1);
  // At most five runs, at 1, 2, 4, 8 and 16 seconds, ending with the first that leaves a leader
  // pid.
  for (; limit <= std::chrono::seconds(16) && leader.empty(); limit *= 2) {
    SCOPED_TRACE("still runs at a limit of " + std::to_string(limit.count()) + " ms, with a child");
    // Pids from an earlier round must not be taken for this one's.
    fs::remove(leaderFile);
    fs::remove(childFile);
    exportFails(script, limit);
    leader = FirstLine(leaderFile);
    child = FirstLine(childFile);
    EXPECT_FALSE(IsRunning(leader));
    EXPECT_FALSE(IsRunning(child));
  }
  // The loop doubles the limit once more after its last run, so half of it is the limit last
  // tried: 32 seconds here means 16.
  ASSERT_FALSE(leader.empty()) << "the stand-in never had its child before a limit of " << (limit / 2).count()
                               << " ms";
  ASSERT_FALSE(child.empty());
}

// The stand-in keeps the document it was handed and fails; the document's
// title paragraph tells which title the export chose.
TEST_F(SheetExportTest, TitleFollowsTheRequestOfTheRecordsShown) {
  const fs::path handed = folder_ / "handed.fods";
  // The loop leaves the last argument in $last, which is the document. The exit code makes each
  // export fail, so the test needs no Calc and expects the failure box each time.
  UseStandIn("for a; do last=$a; done\ncp \"$last\" \"" + handed.string() + "\"\nexit 3\n");
  auto title = [&](QWidget& page) {
    // A document left from the previous export would otherwise answer for one that handed over
    // nothing.
    fs::remove(handed);
    boxes_.clear();
    ExportTo(page, Q(folder_ / "titled.xls"));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("导出失败")});
    boxes_.clear();
    std::string document;
    platform::ReadWholeFile(handed, document);
    for (const char* t : {"充值记录", "消费记录", "生活缴费记录"}) {
      // The document is UTF-8 and the literals are GBK, hence the conversion. No match gives an
      // empty title, which fails the caller's comparison.
      if (document.find("<text:p>" + GbkToQString(t).toUtf8().toStdString() + "</text:p>") != std::string::npos) {
        return GbkToQString(t);
      }
    }
    return QString();
  };
  auto* purchases = static_cast<QAbstractButton*>(GetDlgItem(&record_, CDlgRecord::IDC_PURCHASES));
  auto* recharges = static_cast<QAbstractButton*>(GetDlgItem(&record_, CDlgRecord::IDC_RECHARGES));
  accounts_->SetList("XFOS", sim::SimCardTrades(2));
  record_.show();
  QTest::mouseClick(purchases, Qt::LeftButton);
  RunQuery([&] { Click(record_, CDlgRecord::IDC_QUERY); });
  EXPECT_EQ(title(record_), GbkToQString("消费记录"));

  // A refused query of recharges changes neither the records nor their title.
  QTest::mouseClick(recharges, Qt::LeftButton);
  // A start time a day ahead lies after the end time, so the page refuses the query while the
  // recharges button is already selected.
  static_cast<QDateTimeEdit*>(GetDlgItem(&record_, CDlgRecord::IDC_START))
      ->setDateTime(QDateTime::currentDateTime().addDays(1));
  Click(record_, CDlgRecord::IDC_QUERY);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("起始时间大于结束时间")});
  EXPECT_EQ(title(record_), GbkToQString("消费记录"));

  // Equal start and end times pass the check. Recharges is still selected from above, so this
  // query is the one that changes the title.
  static_cast<QDateTimeEdit*>(GetDlgItem(&record_, CDlgRecord::IDC_START))
      ->setDateTime(static_cast<QDateTimeEdit*>(GetDlgItem(&record_, CDlgRecord::IDC_END))->dateTime());
  ShowRecords(sim::SimCardTrades(2));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{}) << "the query went out";
  EXPECT_EQ(title(record_), GbkToQString("充值记录"));

  accounts_->SetList("SHJFOS", sim::SimPayLifeOrders(1));
  payLife_.show();
  RunQuery([&] { Click(payLife_, CDlgPayLife::IDC_QUERY); });
  EXPECT_EQ(title(payLife_), GbkToQString("生活缴费记录"));
}

// The cells of a read-back row from column 0, as texts.
std::vector<QString> RowTexts(const WorkbookReadBack& book, int row, int columns) {
  std::vector<QString> texts;
  // Rows are counted from 1, as in the sheet, and columns from 0.
  for (int c = 0; c < columns; ++c) texts.push_back(book.At(row, c).value);
  return texts;
}

// Every cell the file holds is text or empty.
void ExpectOnlyTextCells(const WorkbookReadBack& book) {
  for (std::size_t r = 0; r < book.rows.size(); ++r)
    for (std::size_t c = 0; c < book.rows[r].size(); ++c) {
      const ReadBackCell& cell = book.rows[r][c];
      // In xlrd's numbering 0 is an empty cell and 1 a text; a number or a date would have a type
      // of its own and fail here.
      if (cell.type != 0) {
        EXPECT_EQ(cell.type, 1) << "row " << r + 1 << " column " << c << ": " << cell.value.toStdString();
      }
    }
}

TEST_F(SheetExportTest, ThirtyRecordsFromPageTwoAllGoToTheSheetAsText) {
  if (!CalcInstalled()) GTEST_SKIP() << "LibreOffice Calc is not installed (" << setup_.program << ")";
  std::vector<sim::SimListRecord> records = sim::SimCardTrades(30);
  // Texts from the server that a spreadsheet would take for a formula or
  // would fold.
  records[4][1].second = sim::AppServerSim::EncodeText("=1+1");
  // Record seven: the leading pair of spaces, the inner pair and the trailing one must all come
  // back. Record five carries the formula text.
  records[6][5].second = sim::AppServerSim::EncodeText("  成功  x ");
  ShowRecords(records);
  Turn(record_.Records(), PagedListBase::IDC_NEXT_PAGE);
  // Page two starts at record 23, so an export of just the visible page would write 8 rows instead
  // of 30.
  ASSERT_EQ(Shown(record_.Records()).firstKey, QStringLiteral("23"));

  // The default name, in the test's folder.
  QString offered;
  Driver driver(150000);
  driver.Then([&] {
    auto* dialog = ActiveModal<QFileDialog>();
    if (!dialog) return false;
    offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
    // The offered name is kept but given an absolute path, so the workbook lands in the test's
    // folder and not wherever the dialog was pointing.
    return SaveAs(Q(folder_.Path()) + QLatin1Char('/') + offered);
  });
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  driver.Start();
  Click(record_, CDlgRecord::IDC_EXPORT);
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  ASSERT_TRUE(driver.Finished());
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("导出成功")});
  EXPECT_EQ(RunningWith(setup_.profile.string()), 0) << "the application has ended";

  const WorkbookReadBack book = ReadBackWorkbook(folder_ / offered.toStdString());
  ASSERT_EQ(book.error, QString());
  EXPECT_EQ(book.sheets, std::vector<QString>{QStringLiteral("Sheet1")});
  EXPECT_EQ(book.At(2, 0).value, GbkToQString("充值记录"));
  // One moment names the file and dates the report.
  const QString stamp = book.At(4, 0).value;
  ASSERT_TRUE(stamp.startsWith(GbkToQString("报表生成时间："))) << stamp.toStdString();
  const QDateTime reported =
      QDateTime::fromString(stamp.mid(GbkToQString("报表生成时间：").size()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_GE(reported, before);
  EXPECT_LE(reported, after);
  EXPECT_EQ(offered, reported.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xls"));
  // Rows 1, 3 and 5 space out the head. The last record is in row 6 + 30 = 36, so 37 is the empty
  // row after it.
  for (const int empty : {1, 3, 5, 37}) EXPECT_EQ(RowTexts(book, empty, 7), std::vector<QString>(7)) << empty;

  std::vector<QString> titles;
  for (const char* t : {"序号", "系统订单号", "城市名称", "卡号", "交易金额(元)", "交易日期", "订单状态"}) {
    titles.push_back(GbkToQString(t));
  }
  EXPECT_EQ(RowTexts(book, 6, 7), titles);
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE(n);
    const QString city = n == 5 ? QStringLiteral("=1+1") : GbkToQString("重庆");
    const QString state = n == 7 ? GbkToQString("  成功  x ") : GbkToQString("成功");
    EXPECT_EQ(RowTexts(book, 6 + n, 7),
              (std::vector<QString>{QString::number(n), QString::fromStdString(sim::SimTradeOrderId(n)), city,
                                    QStringLiteral("3104000012345678"), QStringLiteral("%1.00").arg(n),
                                    QStringLiteral("20240301101500"), state}));
  }
  ExpectOnlyTextCells(book);
  // Row 11 is 6 + 5, the fifth record, and column 2 its city. A formula would have been stored as
  // the number 2.
  EXPECT_EQ(book.At(11, 2).type, 1) << "\"=1+1\" stays text";
}

TEST_F(SheetExportTest, BillPaymentsWriteFifteenColumnsOverAFileOnlyOnceTheUserAgrees) {
  if (!CalcInstalled()) GTEST_SKIP() << "LibreOffice Calc is not installed (" << setup_.program << ")";
  accounts_->SetList("SHJFOS", sim::SimPayLifeOrders(3));
  payLife_.show();
  RunQuery([&] { Click(payLife_, CDlgPayLife::IDC_QUERY); });
  const fs::path target = folder_ / "payments.xls";
  ASSERT_TRUE(platform::WriteFileAtomically(target, "an older file", 0644));

  auto answerReplace = [](QMessageBox::StandardButton answer) {
    // The step runs after this function has returned, so the answer is captured by value. It waits
    // for a box that offers the wanted button.
    return [answer] {
      auto* box = ActiveModal<QMessageBox>();
      if (!box || !box->button(answer)) return false;
      box->button(answer)->click();
      return true;
    };
  };
  std::string whileRefused;
  Driver driver(150000);
  driver.Then([&] { return SaveAs(Q(target)); })
      .Then(answerReplace(QMessageBox::No))
      .Then([&] {
        // Still in the save dialog; the file untouched.
        if (!ActiveModal<QFileDialog>()) return false;
        // Read between the refusal and the second attempt, the only moment that shows whether No
        // really left the old content alone.
        platform::ReadWholeFile(target, whileRefused);
        return SaveAs(Q(target));
      })
      .Then(answerReplace(QMessageBox::Yes));
  driver.Start();
  Click(payLife_, CDlgPayLife::IDC_EXPORT);
  ASSERT_TRUE(driver.Finished());
  EXPECT_EQ(whileRefused, "an older file");
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("导出成功")});

  // The older content was plain text, so reading the target as a workbook also shows that it was
  // replaced.
  const WorkbookReadBack book = ReadBackWorkbook(target);
  ASSERT_EQ(book.error, QString());
  EXPECT_EQ(book.sheets, std::vector<QString>{QStringLiteral("Sheet1")});
  EXPECT_EQ(book.At(2, 0).value, GbkToQString("生活缴费记录"));
  std::vector<QString> titles;
  for (const char* t : {"序号", "系统订单号", "欠费金额（元）", "缴费金额（元）", "余额（元）", "缴费类型", "缴费地区",
                        "客户姓名", "客户编号", "收费单位", "下单时间", "交易完成日期", "交易类型", "订单状态",
                        "错误代码"}) {
    titles.push_back(GbkToQString(t));
  }
  EXPECT_EQ(RowTexts(book, 6, 15), titles);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    std::vector<QString> row;
    for (const char* t : {"电费", "重庆", "张三"}) row.push_back(GbkToQString(t));
    const QString yuan = QStringLiteral("%1.00").arg(n);
    EXPECT_EQ(RowTexts(book, 6 + n, 15),
              (std::vector<QString>{QString::number(n), QString::fromStdString(sim::SimPayLifeOrderId(n)), yuan, yuan,
                                    QStringLiteral("0.00"), row[0], row[1], row[2], QStringLiteral("BK%1").arg(n),
                                    GbkToQString("重庆电力"), QStringLiteral("20240301101500"),
                                    QStringLiteral("20240301"), GbkToQString("缴费"), GbkToQString("成功"),
                                    QStringLiteral("0000")}));
  }
  // RowTexts looks at 15 columns only; this catches anything written to the right of them.
  for (const auto& cells : book.rows) EXPECT_LE(cells.size(), 15u);
  ExpectOnlyTextCells(book);
}

TEST_F(SheetExportTest, UnwritablePathShowsTheFailureAndLeavesNoApplicationRunning) {
  if (!CalcInstalled()) GTEST_SKIP() << "LibreOffice Calc is not installed (" << setup_.program << ")";
  ShowRecords(sim::SimCardTrades(3));
  // A folder that is a file: nobody can write below it, root included.
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "not-a-folder", "text", 0644));
  // The parent is a regular file, so the path cannot be created whatever rights the test runs
  // with.
  const fs::path target = folder_ / "not-a-folder" / "records.xls";
  ExportTo(record_, Q(target));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("导出失败")});
  EXPECT_FALSE(fs::exists(target));
  // A failed save must end the application too, not leave it running behind the failure box.
  EXPECT_EQ(RunningWith(setup_.profile.string()), 0);
}

}  // namespace
