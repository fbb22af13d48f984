// HttpInterface::Printer on a real CUPS scheduler of the test's own, with
// queues that print into files: the receipt's Chinese text must come out.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/AppFolder.h"
#include "platform/print/CupsPrintBackend.h"
#include "platform/ui/MessageBox.h"
#include "protocol/HttpInterface.h"
#include "sim/printserver/PrivateCupsd.h"
#include "sim/printserver/RawPrinterSim.h"
#include "support/ScopedEnv.h"
#include "support/TestAppFolder.h"

namespace {

using sim::PrivateCupsd;

const std::string kReceipt = "充值凭证\r\n卡号: 31010001\r\n金额: 50.00 元\r\n";
// The same text as UTF-8, written independently of the library's conversions.
const std::string kReceiptUtf8 = reinterpret_cast<const char*>(u8"充值凭证卡号:31010001金额:50.00元");

// Lines of a scheduler log that name `operation`.
int CountLines(const std::string& log, const std::string& operation) {
  // The blanks around the name keep a longer word that merely contains the operation from being
  // counted.
  int count = 0;
  for (std::size_t at = log.find(" " + operation + " "); at != std::string::npos;
       at = log.find(" " + operation + " ", at + 1))
    ++count;
  return count;
}

// Text extraction lays the receipt out with its own spacing, so blanks and line ends are dropped
// before comparing: "卡号: 31010001" becomes "卡号:31010001", as in kReceiptUtf8. Working byte by byte
// is sound for UTF-8, whose multi-byte characters contain none of these ASCII values.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t') out += c;
  }
  return out;
}

using testing_support::ScopedEnv;

// Gives each test a private scheduler and points the CUPS client library at it through the
// environment. messages_ collects the texts the library would show in a message box, so a test can
// tell a quiet success from a reported failure.
class CupsPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, leaving cupsd_ null and no message box handler
    // installed; TearDown has to cope with that state.
    if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
      GTEST_SKIP() << "no private CUPS scheduler: " << why;
    cupsd_ = std::make_unique<PrivateCupsd>(folder_ / "cups");
    env_.push_back(std::make_unique<ScopedEnv>("CUPS_SERVER", cupsd_->Server().c_str()));
    // LPDEST and PRINTER can name a user's default printer, which would compete with the one a
    // test chooses through SetDefault.
    env_.push_back(std::make_unique<ScopedEnv>("LPDEST", nullptr));
    env_.push_back(std::make_unique<ScopedEnv>("PRINTER", nullptr));
    env_.push_back(std::make_unique<ScopedEnv>("HOME", folder_.Path().c_str()));  // no personal lpoptions
    cupsSetServer(nullptr);  // read CUPS_SERVER again
    std::filesystem::create_directories(folder_ / "out");
    previous_ = platform::InstallMessageBoxHandler([this](const std::string& text) { messages_.push_back(text); });
  }

  void TearDown() override {
    // TearDown runs after a skip too. previous_ has then never been assigned, so it must not be
    // installed.
    if (cupsd_) platform::InstallMessageBoxHandler(previous_);
    // Drops the server name the CUPS library holds, so that its next use looks the name up again.
    // The environment itself is restored later, when env_ is destroyed.
    cupsSetServer(nullptr);
  }

  // Needed before every print, because Printer deletes the file it is given, after a failure as
  // well as after a success.
  std::string WriteReceipt() const {
    const auto file = folder_ / "print.txt";
    EXPECT_TRUE(platform::WriteFileAtomically(file, kReceipt));
    return file.string();
  }

  // Prints the receipt and returns what the queue wrote into its file.
  std::string PrintAndCollect(const std::filesystem::path& output) {
    const std::string file = WriteReceipt();
    EXPECT_TRUE(HttpInterface().Printer(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(messages_.empty());
    // Printer returns once the job is handed over, while the queue still works on it. Reading the
    // output before the scheduler is idle could find no file or only part of one.
    EXPECT_TRUE(cupsd_->WaitUntilIdle(std::chrono::seconds(30))) << cupsd_->ErrorLog();
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(output, bytes)) << cupsd_->ErrorLog();
    return bytes;
  }

  testing_support::TestAppFolder folder_;
  std::unique_ptr<PrivateCupsd> cupsd_;
  // Declared after cupsd_ and folder_, so the variables are restored before the scheduler goes,
  // and the folder goes last.
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::vector<std::string> messages_;
  platform::MessageBoxHandler previous_;
};

TEST_F(CupsPrintingTest, PrintsTheReceiptAsAPdfThatHoldsItsText) {
  const auto output = folder_ / "out" / "receipt.pdf";
  cupsd_->AddFileQueue("receipts", PrivateCupsd::Queue::Pdf, output);
  cupsd_->SetDefault("receipts");
  const std::string pdf = PrintAndCollect(output);
  // rfind from position 0 can match only at the very start, which makes this a prefix check.
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 40);

  std::string text;
  // The final "-" sends the extracted text to standard output, where Run collects it. Getting the
  // characters back shows that the PDF holds them as text and not just as drawn shapes.
  ASSERT_EQ(PrivateCupsd::Run({"pdftotext", "-enc", "UTF-8", output.string(), "-"}, {}, &text), 0);
  EXPECT_EQ(WithoutBlanks(text), kReceiptUtf8);
}

TEST_F(CupsPrintingTest, GivesAQueueWithoutDriverTheBytesUnchanged) {
  sim::RawPrinterSim printer;
  cupsd_->AddQueue("counter", PrivateCupsd::Queue::Raw, printer.DeviceUri());
  cupsd_->SetDefault("counter");
  const std::string file = WriteReceipt();
  EXPECT_TRUE(HttpInterface().Printer(file));
  EXPECT_TRUE(messages_.empty());
  const auto jobs = printer.WaitForJobs(1, std::chrono::seconds(30));
  ASSERT_EQ(jobs.size(), 1u) << cupsd_->ErrorLog();
  // Compared without removing blanks: on a raw queue the "\r\n" line ends must arrive as well.
  EXPECT_EQ(jobs[0], kReceipt);
}

TEST_F(CupsPrintingTest, ReportsNoDefaultPrinterAndARefusedJob) {
  // No queue has been added yet, so there is no default printer to find.
  std::string file = WriteReceipt();
  EXPECT_FALSE(HttpInterface().Printer(file));
  EXPECT_EQ(messages_, std::vector<std::string>{"Windows系统没有安装缺省打印机"});
  EXPECT_FALSE(std::filesystem::exists(file));

  cupsd_->AddFileQueue("closed", PrivateCupsd::Queue::Pdf, folder_ / "out" / "closed.pdf");
  cupsd_->SetDefault("closed");
  // The queue stays the default but takes no new jobs, so finding the printer succeeds and the
  // failure comes from adding the job, which has a message of its own.
  ASSERT_EQ(PrivateCupsd::Run({"cupsreject", "closed"}, cupsd_->Server()), 0);
  messages_.clear();
  file = WriteReceipt();
  EXPECT_FALSE(HttpInterface().Printer(file));
  EXPECT_EQ(messages_, std::vector<std::string>{"添加打印任务失败"});
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A write the scheduler breaks off (the document is over its request limit)
// cancels the job once, not again when the connection closes, and leaves no
// job that a later write or scheduling could reach.
TEST_F(CupsPrintingTest, FailedWriteCancelsTheJobOnceAndRefusesWhatFollows) {
  // The first scheduler is destroyed before the limited one starts. The new one has another
  // address, hence the new CUPS_SERVER value and the second cupsSetServer call.
  cupsd_.reset();
  cupsd_ = std::make_unique<PrivateCupsd>(folder_ / "cups-limited", std::chrono::seconds(15), "64k");
  ScopedEnv server("CUPS_SERVER", cupsd_->Server().c_str());
  cupsSetServer(nullptr);
  sim::RawPrinterSim printer;
  cupsd_->AddQueue("counter", PrivateCupsd::Queue::Raw, printer.DeviceUri());
  // 4 << 20 is 4,194,304 bytes, far over the scheduler's "64k".
  const std::string tooLarge(4 << 20, 'x');
  // The cancels the scheduler has logged once a request made after them
  // (the idle check's Get-Jobs) is logged too.
  int marks = 0;
  // Returns the total number of cancels since this scheduler started, not those since the last
  // call, so the expected values below run 1, 2, 2.
  const auto cancelsLogged = [&] {
    EXPECT_TRUE(cupsd_->WaitUntilIdle(std::chrono::seconds(30))) << cupsd_->ErrorLog();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A request can be answered before its log line is readable, so the log is polled. The
    // deadline turns a line that never comes into a failed check instead of an endless wait.
    while (CountLines(cupsd_->AccessLog(), "Get-Jobs") <= marks && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string log = cupsd_->AccessLog();
    EXPECT_GT(CountLines(log, "Get-Jobs"), marks) << "the scheduler logged no request after the cancels:\n" << log;
    // The next call must see more Get-Jobs lines than this, which proves that its log was read
    // after its own idle check.
    marks = CountLines(log, "Get-Jobs");
    return CountLines(log, "Cancel-Job");
  };

  platform::CupsPrintBackend backend;
  auto connection = backend.OpenPrinter("counter");
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->CreateJob("receipt"));
  EXPECT_FALSE(connection->WriteDocument(tooLarge));
  // The connection is closed before counting, so a second cancel made by the close would raise the
  // total to 2.
  connection.reset();
  EXPECT_EQ(cancelsLogged(), 1) << "the failed write and the close: " << cupsd_->AccessLog();

  connection = backend.OpenPrinter("counter");
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->CreateJob("receipt"));
  EXPECT_FALSE(connection->WriteDocument(tooLarge));
  EXPECT_FALSE(connection->WriteDocument(kReceipt)) << "a write after the failed one";
  EXPECT_FALSE(connection->ScheduleJob()) << "the cancelled job scheduled";
  connection.reset();
  EXPECT_EQ(cancelsLogged(), 2) << cupsd_->AccessLog();

  // The steps in their order only: no scheduling before the document, one
  // after it; that job alone prints.
  connection = backend.OpenPrinter("counter");
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->CreateJob("receipt"));
  EXPECT_FALSE(connection->ScheduleJob()) << "scheduled before the document";
  EXPECT_TRUE(connection->WriteDocument(kReceipt));
  EXPECT_TRUE(connection->ScheduleJob());
  EXPECT_FALSE(connection->ScheduleJob()) << "scheduled twice";
  connection.reset();
  EXPECT_EQ(printer.WaitForJobs(1, std::chrono::seconds(30)), std::vector<std::string>{kReceipt})
      << cupsd_->ErrorLog();
  // Still 2: closing the connection after a scheduled job cancels nothing.
  EXPECT_EQ(cancelsLogged(), 2) << cupsd_->AccessLog();
}

}  // namespace
