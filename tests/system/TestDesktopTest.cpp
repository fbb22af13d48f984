// Every test runs on a desktop of the tests' own, whatever desktop the suites
// are started from: nothing of the user's session reaches it, and an address
// that a test hands to xdg-open, with a display or without, goes to the
// tests' stand-in browser (which notes it in test-desktop/opened.log, or in
// the log a test names for itself) and to no browser of the user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProgram.h"
#include "support/TestAppFolder.h"

namespace {

// The addresses the tests' browser noted in `log`, in order.
std::vector<std::string> Noted(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TestDesktop, NothingOfTheUsersSessionReachesATest) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "MATE_DESKTOP_SESSION_ID"})
    EXPECT_EQ(std::getenv(name), nullptr) << name << " is set";
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  EXPECT_STREQ(platform != nullptr ? platform : "", "offscreen");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_STREQ(bus != nullptr ? bus : "", "unix:path=" TARVO_BINARY_DIR "/test-desktop/no-bus");
}

struct OpenCase {
  const char* name;
  const char* program;
  std::string argument;
  std::string address;  // as the browser gets it
  std::vector<std::string> environment;
};

TEST(TestDesktop, AnAddressATestOpensReachesOnlyTheTestsBrowser) {
  // xdg-open only looks whether a display is named: with one it asks the
  // desktop's registered handlers, without one it takes BROWSER. The browser
  // notes what each case opens in a log of the test's own.
  const testing_support::TestAppFolder folder(false);
  const std::filesystem::path log = folder / "opened.log";
  const std::string ownLog = "TARVO_TEST_BROWSER_LOG=" + log.string();
  const std::string page = "http://127.0.0.1:9/test-desktop";
  const std::string mail = "test-desktop@tarvo.example";
  const OpenCase cases[] = {
      {"a page without a display", "/usr/bin/xdg-open", page + "/1", page + "/1", {ownLog}},
      {"a page with a display", "/usr/bin/xdg-open", page + "/2", page + "/2", {ownLog, "DISPLAY=:4242"}},
      {"a mail with a display", "/usr/bin/xdg-email", mail, "mailto:" + mail, {ownLog, "DISPLAY=:4242"}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log);
    const testing_support::ChildResult result = testing_support::RunChild({c.program, c.argument}, c.environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Noted(log), std::vector<std::string>{c.address}) << "what reached the tests' browser";
  }
}

}  // namespace
