// Every test runs on a desktop of the tests' own, whatever desktop the suites
// are started from: nothing of the user's session reaches it, and an address
// that a test hands to xdg-open, with a display or without, goes to the
// tests' stand-in browser (which notes it in test-desktop/opened.log) and to
// no browser of the user's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProgram.h"

namespace {

bool Noted(const std::string& address) {
  std::ifstream log(TARVO_BINARY_DIR "/test-desktop/opened.log");
  std::string line;
  while (std::getline(log, line))
    if (line == address) return true;
  return false;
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
  // desktop's registered handlers, without one it takes BROWSER.
  const std::string id = std::to_string(::getpid());
  const std::string page = "http://127.0.0.1:9/test-desktop/" + id;
  const std::string mail = "test-desktop-" + id + "@tarvo.example";
  const OpenCase cases[] = {
      {"a page without a display", "/usr/bin/xdg-open", page + "/1", page + "/1", {}},
      {"a page with a display", "/usr/bin/xdg-open", page + "/2", page + "/2", {"DISPLAY=:4242"}},
      {"a mail with a display", "/usr/bin/xdg-email", mail, "mailto:" + mail, {"DISPLAY=:4242"}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ChildResult result = testing_support::RunChild({c.program, c.argument}, c.environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Noted(c.address)) << c.address << " did not reach the tests' browser";
  }
}

}  // namespace
