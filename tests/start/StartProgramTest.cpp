// The launcher program itself, started as a user would start it: its
// argument, the client it starts (by its full path, whatever the search path
// and the current folder hold), its exit codes, its messages (and its message
// boxes on a display of the test's own), and a machine without libcurl.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "ChildProcess.h"
#include "StartFixture.h"
#include "XvfbSession.h"
#include "platform/fs/AppFolder.h"
#include "support/OwnNamespaces.h"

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

  // Without a display; the locks in the application folder, the recorders
  // first on the search path, started from another folder.
  ChildOptions Options() const {
    ChildOptions options;
    options.environment = CurrentEnvironment(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "PATH", "XAUTHORITY"});
    options.environment->push_back("XDG_RUNTIME_DIR=" + folder_.Path().string());
    const char* path = std::getenv("PATH");
    options.environment->push_back("PATH=" + decoys_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    options.folder = elsewhere_;
    return options;
  }
  std::vector<std::string> Argv(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {(folder_ / "Start").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  ChildResult Start(const std::vector<std::string>& arguments) { return RunChild(Argv(arguments), Options()); }
  // The update server offers a new client program that is refused (its
  // gzip fails its check).
  void OfferRefusedUpdate() {
    server_.Offer({"1.0.0.2", NewMain()}, {"1.0.0.1", OldCore()});
    server_.SetFileShape("TarvoClient", sim::FileShape::BadCrc);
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
  OfferRefusedUpdate();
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

// The file the dynamic loader opens for `soname`.
std::string LoaderPath(const char* soname) {
  void* library = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return {};
  link_map* map = nullptr;
  std::string path;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
  ::dlclose(library);
  return path;
}

TEST_F(StartProgramTest, WithoutLibcurlTheUpdateAddressIsRefusedAndTheClientStarts) {
  const auto unshare = FindProgram("unshare");
  ASSERT_TRUE(unshare) << "unshare (util-linux) is missing";
  const std::string curl = LoaderPath("libcurl.so.4");
  ASSERT_FALSE(curl.empty());
  // The launcher's loader finds an empty file where libcurl was, as on a
  // machine without it: bound there in a mount namespace of its own.
  const std::string empty = (decoys_ / "empty").string();
  ASSERT_TRUE(platform::WriteFileAtomically(empty, ""));
  const std::string hide = "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"";
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    argv = {*unshare, "--mount", "--propagation", "private", "/bin/sh", "-c", hide, "sh", empty, curl};
  } else {
    // A normal user is root for the bind in a user namespace of its own,
    // then runs the launcher as itself again in one more.
    if (const std::string why = testing_support::PrivilegesUnavailable(); !why.empty()) GTEST_SKIP() << why;
    argv = {*unshare, "--user", "--map-root-user", "--mount", "--propagation", "private", "/bin/sh", "-c", hide,
            "sh", empty, curl, *unshare, "--map-user=" + std::to_string(::geteuid()),
            "--map-group=" + std::to_string(::getegid()), "--"};
  }
  for (const std::string& word : Argv({"3"})) argv.push_back(word);
  const ChildResult result = RunChild(argv, Options());
  ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status) << "\n" << result.err;
  EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
  const std::vector<std::string> record = ClientRecord();
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[3], "3");
  // Nothing was asked of the server: no address could be opened.
  EXPECT_TRUE(server_.Fetched().empty());
  EXPECT_EQ(Read("retry.xml"), std::string(kCounterBefore));
}

// The launcher's message boxes on a display of the test's own, found, read
// off the screen and pressed as a user would.
class StartBoxTest : public StartProgramTest {
 protected:
  ~StartBoxTest() override {
    // A box nobody pressed would keep its launcher waiting.
    for (auto& launcher : launched_) {
      if (!launcher->WaitFor(std::chrono::milliseconds(0))) launcher->Kill(SIGKILL);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_.Path().string() + "-home", ec);
  }

  // On the test's display, with nothing of the user's desktop session (its
  // theme, its settings, its session bus): an environment of its own.
  RunningChild& Launch(const std::vector<std::string>& arguments) {
    ChildOptions options = Options();
    std::vector<std::string> environment = display_.Environment();
    for (const std::string& entry : *options.environment) {
      for (const char* kept : {"PATH=", "XDG_RUNTIME_DIR=", "ASAN_OPTIONS=", "UBSAN_OPTIONS="}) {
        if (entry.rfind(kept, 0) == 0) environment.push_back(entry);
      }
    }
    const std::filesystem::path home = folder_.Path().string() + "-home";
    std::filesystem::create_directories(home);
    environment.push_back("HOME=" + home.string());
    environment.push_back("LANG=C.UTF-8");
    environment.push_back("LSAN_OPTIONS=suppressions=" TARVO_SOURCE_DIR "/tests/start/data/lsan-desktop.supp");
    options.environment = environment;
    launched_.push_back(std::make_unique<RunningChild>(Argv(arguments), options));
    return *launched_.back();
  }

  // The launcher's box: its caption, its text, its button 确定.
  std::string WaitForBox(RunningChild& launcher, const std::string& message) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::string> window;
    while (!window) {
      if (const auto status = launcher.WaitFor(std::chrono::milliseconds(0))) {
        ADD_FAILURE() << "the launcher ended without a box: "
                      << (WIFEXITED(*status) ? "exit " + std::to_string(WEXITSTATUS(*status))
                                             : "signal " + std::to_string(WTERMSIG(*status)));
        return {};
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the launcher showed no box within 60 s";
        return {};
      }
      window = display_.WaitForWindow(launcher.Pid(), std::chrono::milliseconds(200));
    }
    EXPECT_EQ(display_.WindowName(*window), Utf8(u8"启动程序"));
    EXPECT_TRUE(display_.HasClass(*window, "Start")) << "the box's window class is not the program's name";
    EXPECT_TRUE(display_.WaitForText(*window, message, std::chrono::seconds(30))) << Shown(*window);
    return *window;
  }

  // Presses the box's button 确定 where it is read on the screen.
  void PressOk(const std::string& window) {
    const auto button = display_.WaitForText(window, Utf8(u8"确定"), std::chrono::seconds(30));
    ASSERT_TRUE(button) << "no button 确定 in the box: " << Shown(window);
    ASSERT_TRUE(display_.Click(window, button->left + button->width / 2, button->top + button->height / 2));
  }

  // How the launcher ended after its box was pressed.
  static void ExpectExit(RunningChild& launcher, int code) {
    const auto status = launcher.WaitFor(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the launcher did not end within 60 s of its box being pressed";
    ASSERT_TRUE(WIFEXITED(*status)) << "the launcher ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), code);
  }

  std::string Shown(const std::string& window) const {
    std::string text = "the box reads:";
    for (const ScreenText& line : display_.ReadLines(window)) text += " [" + line.text + "]";
    return text;
  }

  void SetUp() override { ASSERT_EQ(display_.Error(), ""); }

  XvfbSession display_;
  std::vector<std::unique_ptr<RunningChild>> launched_;
};

TEST_F(StartBoxTest, RefusedUpdateWaitsForItsBoxThenTheOldClientStarts) {
  OfferRefusedUpdate();
  RunningChild& launcher = Launch({"3"});
  const std::string box = WaitForBox(launcher, Utf8(u8"升级失败，请稍后重试"));
  ASSERT_FALSE(box.empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "client-argv.txt")) << "the client started before the box was closed";
  ASSERT_NO_FATAL_FAILURE(PressOk(box));
  ASSERT_NO_FATAL_FAILURE(ExpectExit(launcher, 0));
  const std::vector<std::string> record = ClientRecord();
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[3], "3");
  EXPECT_FALSE(std::filesystem::exists(decoys_ / "xdg-open.txt"));
}

TEST_F(StartBoxTest, SecondLauncherShowsItsBoxAndEndsWhenPressed) {
  // The first launcher holds its lock while its box is up.
  OfferRefusedUpdate();
  RunningChild& first = Launch({"3"});
  const std::string firstBox = WaitForBox(first, Utf8(u8"升级失败，请稍后重试"));
  ASSERT_FALSE(firstBox.empty());

  RunningChild& second = Launch({"4"});
  const std::string secondBox = WaitForBox(second, Utf8(u8"客户端启动程序程序已经在运行"));
  ASSERT_FALSE(secondBox.empty());
  ASSERT_NO_FATAL_FAILURE(PressOk(secondBox));
  ASSERT_NO_FATAL_FAILURE(ExpectExit(second, 255));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "client-argv.txt"));

  ASSERT_NO_FATAL_FAILURE(PressOk(firstBox));
  ASSERT_NO_FATAL_FAILURE(ExpectExit(first, 0));
  const std::vector<std::string> record = ClientRecord();
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[3], "3");
}

}  // namespace
}  // namespace start_test
