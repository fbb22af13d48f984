// `cmake --install` into a scratch prefix (staged with DESTDIR, so nothing
// outside it is touched): the application folder holds what the programs
// need, the client starts from it through the launcher and shows its login
// window, the operator settings are private and never overwritten; and the
// udev rule of the HID terminals opens exactly those two to the seat's user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "platform/fs/AppFolder.h"
#include "support/TestAppFolder.h"

namespace start_test {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool OnPath(const std::string& program) { return FindProgram(program).has_value(); }

std::string Which(const std::string& program) { return FindProgram(program).value_or(program); }

class InstallTest : public testing::Test {
 protected:
  InstallTest() : prefix_(scratch_.Path() / "home" / ".local"), stage_(scratch_.Path() / "stage") {}

  ChildResult Install() {
    ChildOptions options;
    options.environment = CurrentEnvironment({"DESTDIR"});
    options.environment->push_back("DESTDIR=" + stage_.string());
    return RunChild({CMAKE_PROGRAM, "--install", TARVO_BINARY_DIR, "--prefix", prefix_.string()}, options);
  }
  // Where a path of the final layout lies in the staging folder.
  fs::path Staged(const fs::path& path) const { return stage_ / path.relative_path(); }
  fs::path App() const { return Staged(prefix_ / "lib" / "tarvo"); }

  testing_support::TestAppFolder scratch_{false};
  fs::path prefix_;
  fs::path stage_;
};

TEST_F(InstallTest, ApplicationFolderHoldsWhatTheProgramsNeedAndTheClientStartsFromIt) {
  const ChildResult install = Install();
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  for (const char* name : {"Start", "TarvoClient", "libHTTP.so", "fonts.conf", "operator.xml", "tarvo.png"}) {
    EXPECT_TRUE(fs::is_regular_file(App() / name)) << name;
  }
  if (fs::exists(fs::path(TARVO_BINARY_DIR) / "bin" / "libAmbrix.so")) {
    EXPECT_TRUE(fs::is_regular_file(App() / "libAmbrix.so"));
  }
  for (const char* program : {"Start", "TarvoClient"}) {
    EXPECT_EQ(::access((App() / program).c_str(), X_OK), 0) << program;
  }
  struct stat settings {};
  ASSERT_EQ(::stat((App() / "operator.xml").c_str(), &settings), 0);
  EXPECT_EQ(settings.st_mode & 0777, 0600u);
  EXPECT_EQ(settings.st_uid, ::getuid());
  std::string sample;
  std::string installed;
  ASSERT_TRUE(platform::ReadWholeFile(testing_support::SampleOperatorSettings(), sample));
  ASSERT_TRUE(platform::ReadWholeFile(App() / "operator.xml", installed));
  EXPECT_EQ(installed, sample);

  // The client loads the library beside it, not the build tree's.
  const ChildResult ldd = RunChild({Which("ldd"), (App() / "TarvoClient").string()});
  EXPECT_NE(ldd.out.find("libHTTP.so => " + (App() / "libHTTP.so").string()), std::string::npos) << ldd.out;

  // The desktop entry starts the launcher of the final (not the staged) folder.
  std::string entry;
  ASSERT_TRUE(platform::ReadWholeFile(Staged(prefix_ / "share/applications/tarvo.desktop"), entry));
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"" + (prefix_ / "lib/tarvo/Start").string() + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos);

  // An operator's own settings survive a second install.
  ASSERT_TRUE(platform::WriteFileAtomically(App() / "operator.xml", "<operator>own</operator>\n", 0600));
  ASSERT_EQ(Install().status, 0);
  ASSERT_TRUE(platform::ReadWholeFile(App() / "operator.xml", installed));
  EXPECT_EQ(installed, "<operator>own</operator>\n");
  ASSERT_TRUE(platform::WriteFileAtomically(App() / "operator.xml", sample, 0600));

  if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run and xdotool are needed to see the client";
  const fs::path runtime = scratch_.Path() / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ChildOptions options;
  options.environment = CurrentEnvironment({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  const ChildResult session =
      RunChild({Which("xvfb-run"), "-a", "-s", "-screen 0 1280x1024x24", TARVO_SOURCE_DIR "/tests/start/data/login-window.sh",
                App().string(), runtime.string()},
               options);
  EXPECT_EQ(session.status, 0) << session.out << session.err;
  EXPECT_NE(session.out.find(Utf8(u8"login Tarvo客户端")), std::string::npos) << session.out << session.err;
}

// One rule line as key, operator, value triples.
std::vector<std::array<std::string, 3>> Fields(const std::string& line) {
  static const std::regex field(R"(\s*([A-Z]+(\{[A-Za-z]+\})?)\s*(==|\+=|=|:=|!=)\s*\"([^\"]*)\"\s*(,|$))");
  std::vector<std::array<std::string, 3>> fields;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), field); it != std::sregex_iterator(); ++it) {
    fields.push_back({(*it)[1], (*it)[3], (*it)[4]});
  }
  return fields;
}

TEST(UdevRule, OpensTheTwoHidTerminalsToTheSeatsUserAndNothingElse) {
  std::string rules;
  ASSERT_TRUE(platform::ReadWholeFile(TARVO_SOURCE_DIR "/config/udev/70-tarvo-terminals.rules", rules));
  std::set<std::pair<std::string, std::string>> terminals;
  std::istringstream in(rules);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    std::map<std::string, std::pair<std::string, std::string>> byKey;
    for (const auto& [key, op, value] : Fields(line)) byKey[key] = {op, value};
    EXPECT_EQ(byKey.size(), 4u);
    EXPECT_EQ(byKey["SUBSYSTEM"], std::make_pair(std::string("=="), std::string("hidraw")));
    EXPECT_EQ(byKey["TAG"], std::make_pair(std::string("+="), std::string("uaccess")));
    EXPECT_EQ(byKey["ATTRS{idVendor}"].first, "==");
    EXPECT_EQ(byKey["ATTRS{idProduct}"].first, "==");
    for (const char* forbidden : {"MODE", "GROUP", "OWNER", "RUN", "PROGRAM", "IMPORT", "SYMLINK"}) {
      EXPECT_EQ(line.find(forbidden), std::string::npos) << forbidden;
    }
    terminals.insert({byKey["ATTRS{idVendor}"].second, byKey["ATTRS{idProduct}"].second});
  }
  // sysfs gives the ids as lower-case hex: 0xFF00/0x0001 and 0x0483/0xB110.
  EXPECT_EQ(terminals, (std::set<std::pair<std::string, std::string>>{{"ff00", "0001"}, {"0483", "b110"}}));
  // The uaccess tag is acted on by the seat rules (73-seat-late): this one runs before.
  EXPECT_LT(std::stoi(fs::path(TARVO_SOURCE_DIR "/config/udev/70-tarvo-terminals.rules").filename().string()), 73);
  if (OnPath("udevadm")) {
    const ChildResult verify = RunChild({Which("udevadm"), "verify", TARVO_SOURCE_DIR "/config/udev/70-tarvo-terminals.rules"});
    // "verify" came with systemd 254; older udevadm does not know it.
    if (verify.err.find("nknown command") == std::string::npos) {
      EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    }
  }
}

}  // namespace
}  // namespace start_test
