// HttpInterface::Printer over a spooler that fails at the step a test names:
// each failure shows its own message, and the file is always deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/AppFolder.h"
#include "support/FakePrintBackend.h"
#include "platform/ui/MessageBox.h"
#include "protocol/HttpInterface.h"
#include "support/TestAppFolder.h"

namespace {

using Step = testing_support::FakePrintBackend::Step;

const std::string kReceipt = "充值凭证\r\n卡号: 31010001\r\n金额: 50.00 元\r\n";

class ReceiptPrinterTest : public ::testing::Test {
 protected:
  ReceiptPrinterTest() {
    // The handler captures this, so each message box text lands in messages_; the handler it
    // replaces is kept for the destructor to put back.
    previous_ = platform::InstallMessageBoxHandler([this](const std::string& text) { messages_.push_back(text); });
  }
  // Restoring comes before the members are destroyed, so a later message box cannot reach a
  // messages_ that is gone.
  ~ReceiptPrinterTest() override { platform::InstallMessageBoxHandler(previous_); }

  // Printer deletes the file it is given, so each print needs a new copy from here.
  std::string WriteReceipt() const {
    const auto file = folder_ / "print.txt";
    EXPECT_TRUE(platform::WriteFileAtomically(file, kReceipt));
    return file.string();
  }

  testing_support::TestAppFolder folder_;
  testing_support::FakePrintBackend spooler_;
  std::vector<std::string> messages_;
  platform::MessageBoxHandler previous_;
};

TEST_F(ReceiptPrinterTest, HandsTheFileOverUnchangedAndDeletesIt) {
  spooler_.SetDefaultPrinter("front-desk");
  const std::string file = WriteReceipt();
  EXPECT_TRUE(HttpInterface().Printer(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(spooler_.Opened(), std::vector<std::string>{"front-desk"});
  const auto jobs = spooler_.Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "front-desk");
  // The job's title is the file name without its folder.
  EXPECT_EQ(jobs[0].title, "print.txt");
  EXPECT_EQ(jobs[0].document, kReceipt);
  EXPECT_TRUE(jobs[0].scheduled);
}

TEST_F(ReceiptPrinterTest, ShowsTheMessageOfTheStepThatFailed) {
  const struct {
    Step step;
    const char* message;
  } cases[] = {
      {Step::DefaultPrinter, "Windows系统没有安装缺省打印机"},
      {Step::OpenPrinter, "打开打印机失败"},
      {Step::CreateJob, "添加打印任务失败"},
      {Step::WriteDocument, "执行打印任务失败"},
      {Step::ScheduleJob, "执行打印任务失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // One spooler and one message list serve all the cases. Without setting the step and clearing
    // the texts in each pass, the exact comparison below would also see earlier messages.
    spooler_.FailAt(c.step);
    messages_.clear();
    const std::string file = WriteReceipt();
    EXPECT_FALSE(HttpInterface().Printer(file));
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // Whichever steps got far enough to create a job, none may leave it scheduled.
  for (const auto& job : spooler_.Jobs()) EXPECT_FALSE(job.scheduled);
}

TEST_F(ReceiptPrinterTest, AFileThatCannotBeReadIsNoJob) {
  const std::string file = (folder_ / "missing.txt").string();
  EXPECT_FALSE(HttpInterface().Printer(file));
  EXPECT_EQ(messages_, std::vector<std::string>{"执行打印任务失败"});
  // A job exists although the file could not be read, so the failure must leave it unscheduled.
  ASSERT_EQ(spooler_.Jobs().size(), 1u);
  EXPECT_FALSE(spooler_.Jobs()[0].scheduled);
}

}  // namespace
