// One QApplication on Qt's offscreen platform for every test of the client's
// widgets, with the client's font alias.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "controls/ClientFonts.h"
#include "controls/GbkString.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InstallClientFontAlias();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(GbkToQString("Tarvo客户端"));
  return RUN_ALL_TESTS();
}
