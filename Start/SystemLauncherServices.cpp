#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LauncherServices.h"
#include "platform/process/ProcessStart.h"
#include "platform/text/Gbk.h"
#include "platform/ui/qt/QtChinese.h"

namespace {

// A box can be shown when a desktop session is there to show it on; a Qt
// platform without a screen would wait for a click that never comes.
bool HasDesktop() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa != nullptr && (std::strcmp(qpa, "offscreen") == 0 || std::strcmp(qpa, "minimal") == 0)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

void SystemLauncherServices::MessageBox(const std::string& gbkText) {
  const std::string text = platform::GbkToUtf8(gbkText);
  const std::string caption = platform::GbkToUtf8("启动程序");
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  if (!HasDesktop()) return;
  static int argc = 1;
  static char name[] = "Start";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    new QApplication(argc, argv);  // lives until the program ends
    // The box's button reads 确定, as on the desktops the launcher was made for.
    platform::InstallQtChinese();
  }
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                  QMessageBox::Ok);
  box.exec();
}

bool SystemLauncherServices::StartProcess(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  return platform::StartProgram(program, argv) > 0;
}

void SystemLauncherServices::OpenPage(const std::string& url) { platform::OpenInBrowser(url); }
