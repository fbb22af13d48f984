// What the client leaves on the console: nothing. Qt finds a runtime folder
// without complaining, and the desktop's openers, which print their own
// failures, print to nowhere while the failure reaches the user as a message
// of the client. The openers are stand-in programs first in PATH.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "controls/ShellOpen.h"
#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"
#include "support/QtWait.h"
#include "support/ScopedEnv.h"
#include "support/TestAppFolder.h"

using testing_support::ScopedEnv;
using testing_support::WaitUntil;
namespace fs = std::filesystem;

namespace {

// Qt's warnings while the object lives.
class QtMessages {
 public:
  QtMessages() {
    Texts().clear();
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { Texts().push_back(text.toStdString()); });
  }
  ~QtMessages() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

 private:
  QtMessageHandler previous_;
};

TEST(QuietConsole, QtTakesTheLocksFolderAsItsRuntimeFolderWithoutAWord) {
  ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  platform::ProvideRuntimeFolder();
  QtMessages messages;
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  EXPECT_EQ(runtime.toStdString(), "/tmp/tarvo-" + std::to_string(::getuid()));
  EXPECT_EQ(QtMessages::Texts(), std::vector<std::string>{});
}

// Stand-in openers in a folder first in PATH; each writes its process id to
// "<tool>.pid", prints what the real tool prints when it finds no program,
// and ends with the exit code it is given. Standard error of this test goes
// to a file, to see what reaches the console.
class OpenerTest : public testing::Test {
 protected:
  OpenerTest() : path_("PATH", (folder_.Path().string() + ":" + std::getenv("PATH")).c_str()) {
    std::fflush(stderr);
    savedStderr_ = ::dup(2);
    const int console = ::open((folder_ / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(console, 2);
    ::close(console);
  }
  ~OpenerTest() override {
    std::fflush(stderr);
    ::dup2(savedStderr_, 2);
    ::close(savedStderr_);
  }

  void Tool(const std::string& name, int exitCode) {
    const std::string script = "#!/bin/sh\necho $$ > '" + (folder_ / (name + ".pid")).string() + ".part'\n" + "mv '" +
                               (folder_ / (name + ".pid")).string() + ".part' '" +
                               (folder_ / (name + ".pid")).string() + "'\n" + "echo \"" + name +
                               ": no method available for opening '$1'\" >&2\nexit " + std::to_string(exitCode) + "\n";
    ASSERT_TRUE(platform::WriteFileAtomically(folder_ / name, script, 0755));
  }
  // Waits until the stand-in `name` has run and this process has reaped it:
  // the opener's verdict is in by then.
  testing::AssertionResult Reaped(const std::string& name) {
    pid_t pid = 0;
    if (!WaitUntil([&] { return std::ifstream(folder_ / (name + ".pid")) >> pid && pid > 0; }, "the opener runs")) {
      return testing::AssertionFailure() << name << " never ran";
    }
    return WaitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, "the opener is reaped");
  }
  std::string Console() const {
    std::ifstream in(folder_ / "console");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing_support::TestAppFolder folder_{false};
  ScopedEnv path_;
  int savedStderr_ = -1;
};

TEST_F(OpenerTest, LinkWithoutABrowserReportsTheFailureAndPrintsNothing) {
  struct Row {
    const char* what;
    int exitCode;
    int failures;
  } rows[] = {{"no browser", 3, 1}, {"opener failed", 4, 1}, {"opened", 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(folder_ / "xdg-open.pid");
    Tool("xdg-open", row.exitCode);
    QObject page;
    int failures = 0;
    ShellOpen(QStringLiteral("http://127.0.0.1:1/help/"), &page, [&] { ++failures; });
    EXPECT_EQ(failures, 0) << "the opener is not waited for";
    ASSERT_TRUE(Reaped("xdg-open"));
    ASSERT_TRUE(testing_support::WaitForPostedEvents(&page));
    EXPECT_EQ(failures, row.failures);
  }
  EXPECT_EQ(Console(), "");
}

TEST_F(OpenerTest, FailureOfAWindowClosedMeanwhileIsDropped) {
  Tool("xdg-open", 3);
  int failures = 0;
  {
    QObject page;
    ShellOpen(QStringLiteral("https://127.0.0.1:1/n/1"), &page, [&] { ++failures; });
  }
  ASSERT_TRUE(Reaped("xdg-open"));
  EXPECT_EQ(failures, 0);
}

TEST_F(OpenerTest, AddressesOtherThanWebAndMailFailAtOnceAndStartNothing) {
  Tool("xdg-open", 0);
  for (const QString& target : {QStringLiteral("file:///etc/passwd"), QStringLiteral("/bin/sh"), QString()}) {
    SCOPED_TRACE(target.toStdString());
    int failures = 0;
    ShellOpen(target, nullptr, [&] { ++failures; });
    EXPECT_EQ(failures, 1);
  }
  EXPECT_FALSE(fs::exists(folder_ / "xdg-open.pid"));
}

TEST_F(OpenerTest, MailWithoutAMailProgramReportsWhichFailure) {
  struct Row {
    const char* what;
    int exitCode;
    int result;
  } rows[] = {{"no mail program", 3, 1}, {"mail program failed", 4, 2}, {"opened", 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(folder_ / "xdg-email.pid");
    Tool("xdg-email", row.exitCode);
    int result = 0;
    ShellMailTo(QStringLiteral("service@tarvo.example"), nullptr, [&](int failure) { result = failure; });
    ASSERT_TRUE(Reaped("xdg-email"));
    ASSERT_TRUE(testing_support::WaitForPostedEvents(QCoreApplication::instance()));
    EXPECT_EQ(result, row.result);
  }
  EXPECT_EQ(Console(), "");
}

}  // namespace
