// One QApplication on Qt's offscreen platform for every test of the client's
// widgets, with the client's font alias. The suites reach no smart-card
// service of the machine: pcsc-lite is pointed at a socket that does not
// exist, unless a test starts a private pcscd (which points it at its own).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "controls/ClientFonts.h"
#include "controls/GbkString.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string noService = "/nonexistent/tarvo-client-tests-" + std::to_string(getpid()) + "/pcscd.comm";
  setenv("PCSCLITE_CSOCK_NAME", noService.c_str(), 1);
  InstallClientFontAlias();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端"));
  return RUN_ALL_TESTS();
}
