// One QApplication on Qt's offscreen platform, on a screen of 1280 x 1024
// (the main window does not fit Qt's default one), for every test of the
// client's widgets, with the client's font alias and Qt's texts in Chinese
// as the program has them. The suites reach no smart-card service of the
// machine: pcsc-lite is pointed at a socket that does not exist, unless a
// test starts a private pcscd (which points it at its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "controls/ClientFonts.h"
#include "controls/GbkString.h"
#include "platform/lock/InstanceLock.h"
#include "platform/ui/qt/QtChinese.h"

int main(int argc, char** argv) {
  const char* platform = getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string(platform) == "offscreen") {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARVO_OFFSCREEN_SCREEN, 1);
  }
  const std::string noService = "/nonexistent/tarvo-client-tests-" + std::to_string(getpid()) + "/pcscd.comm";
  setenv("PCSCLITE_CSOCK_NAME", noService.c_str(), 1);
  InstallClientFontAlias();
  platform::ProvideRuntimeFolder();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端"));
  // Listing the tests (as the build does) needs no translations.
  if (!platform::InstallQtChinese() && !GTEST_FLAG_GET(list_tests)) {
    std::fprintf(stderr, "Qt's Chinese translations are missing: scripts/setup installs qt6-translations-l10n\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
