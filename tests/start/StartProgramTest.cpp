// The launcher program itself, started as a user would start it: its
// argument, the client it starts (by its full path, whatever the search path
// and the current folder hold), its exit codes and its messages.
#include <gtest/gtest.h>
#include <sys/wait.h>


#include "ChildProcess.h"
#include "StartFixture.h"
#include "platform/fs/AppFolder.h"

namespace start_test {
namespace {

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

void WriteScript(const std::filesystem::path& file, const std::string& body) {
  ASSERT_TRUE(platform::WriteFileAtomically(file, "#!/bin/sh\n" + body + "\n", 0755));
}

class StartProgramTest : public StartTest {
 protected:
  StartProgramTest() {
    std::filesystem::create_directories(decoys_);
    std::filesystem::create_directories(elsewhere_);
    std::string probe;
    EXPECT_TRUE(platform::ReadWholeFile(START_PROBE_CLIENT, probe));
    std::filesystem::copy_file(START_PROGRAM, folder_ / "Start");
    Install("TarvoClient", probe);
    server_.Offer({"1.0.0.1", probe}, {"1.0.0.1", OldCore()});
    // Programs of the same name wherever a search would look first.
    for (const auto& dir : {decoys_, elsewhere_}) {
      WriteScript(dir / "TarvoClient", "echo \"$0\" > \"" + (dir / "decoy-started").string() + "\"");
    }
      const std::string record = (decoys_ / "xdg-open.txt").string();
    WriteScript(decoys_ / "xdg-open", "printf '%s\\n' \"$@\" > \"" + record + ".part\" && mv \"" + record + ".part\" \"" + record + "\"");
  }
  ~StartProgramTest() override {
    std::error_code ec;
    std::filesystem::remove_all(decoys_, ec);
    std::filesystem::remove_all(elsewhere_, ec);
  }

  ChildResult Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {(folder_ / "Start").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.environment = CurrentEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "PATH"});
    options.environment->push_back("XDG_RUNTIME_DIR=" + folder_.Path().string());
    const char* path = std::getenv("PATH");
    options.environment->push_back("PATH=" + decoys_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    options.folder = elsewhere_;
    return RunChild(argv, options);
  }

  // The lines the client stand-in recorded: start time, current folder, argv.
  std::vector<std::string> ClientRecord() {
    std::string text;
    std::vector<std::string> lines;
    if (!WaitForFile(folder_ / "client-argv.txt", text)) return lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }

  const std::filesystem::path decoys_ = folder_.Path().string() + "-decoys";
  const std::filesystem::path elsewhere_ = folder_.Path().string() + "-elsewhere";
};

TEST_F(StartProgramTest, StartsTheClientBesideItWithItsArgument) {
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{}, "0"}, {{"12abc"}, "12"}, {{"abc"}, "0"}, {{"7"}, "7"}};
  for (const auto& [arguments, passed] : rows) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
    std::filesystem::remove(folder_ / "client-argv.txt");
    const ChildResult result = Start(arguments);
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
    const std::vector<std::string> record = ClientRecord();
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[1], elsewhere_.string());  // the launcher's current folder
    EXPECT_EQ(record[2], (folder_ / "TarvoClient").string());
    EXPECT_EQ(record[3], passed);
  }
  EXPECT_FALSE(std::filesystem::exists(decoys_ / "decoy-started"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere_ / "decoy-started"));
  // Nothing to update: only the manifest was asked for, once per start.
  EXPECT_EQ(server_.Fetched(), std::vector<std::string>(4, "updatei.xml"));
}

TEST_F(StartProgramTest, TwoArgumentsAreRefused) {
  const ChildResult result = Start({"1", "2"});
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 255);
  EXPECT_NE(result.err.find(Utf8(u8"启动程序参数个数错误")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(Utf8(u8"启动程序")), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "client-argv.txt"));
  EXPECT_TRUE(server_.Fetched().empty());
}

TEST_F(StartProgramTest, ClientThatCannotBeStartedIsReported) {
  std::filesystem::permissions(folder_ / "TarvoClient", std::filesystem::perms(0644));
  const ChildResult result = Start({"3"});
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 255);
  EXPECT_NE(result.err.find(Utf8(u8"创建进程失败，请重新安装应用程序")), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(decoys_ / "decoy-started"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere_ / "decoy-started"));
}

TEST_F(StartProgramTest, RefusedUpdateIsReportedAndTheOldClientStarts) {
  std::string probe;
  ASSERT_TRUE(platform::ReadWholeFile(folder_ / "TarvoClient", probe));
  server_.Offer({"1.0.0.2", NewMain()}, {"1.0.0.1", OldCore()});
  server_.SetFileShape("TarvoClient", sim::FileShape::BadCrc);
  const ChildResult result = Start({"3"});
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  // Without a display the message goes to the log alone.
  EXPECT_NE(result.err.find(Utf8(u8"启动程序: 升级失败，请稍后重试！")), std::string::npos) << result.err;
  EXPECT_EQ(ClientRecord().size(), 4u);
  EXPECT_EQ(Read("TarvoClient"), probe);
  EXPECT_EQ(Read("retry.xml"), std::string(kCounterAfterFailure));
}

TEST_F(StartProgramTest, DamagedInstallOpensTheDownloadPage) {
  Install("libHTTP.so", std::nullopt);
  const ChildResult result = Start({"3"});
  ASSERT_TRUE(WIFEXITED(result.status));
  EXPECT_EQ(WEXITSTATUS(result.status), 255);
  EXPECT_NE(result.err.find(Utf8(u8"客户端程序损坏,请下载安装最新的客户端")), std::string::npos) << result.err;
  std::string opened;
  ASSERT_TRUE(WaitForFile(decoys_ / "xdg-open.txt", opened));
  EXPECT_EQ(opened, "http://127.0.0.1:9080/Download/\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "client-argv.txt"));
}

}  // namespace
}  // namespace start_test
