// The desktop client's program: the application object runs everything.
#include <QApplication>
#include <string>
#include <vector>

#include "CTarvoClientApp.h"
#include "controls/ClientFonts.h"
#include "platform/lock/InstanceLock.h"
#include "platform/ui/qt/QtChinese.h"
#include "platform/version/VersionNote.h"

TARVO_VERSION_NOTE(1, 0, 0, 1);

int main(int argc, char** argv) {
  // The arguments as given, before Qt takes its own options out of them.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  InstallClientFontAlias();
  platform::ProvideRuntimeFolder();
  QApplication application(argc, argv);
  platform::InstallQtChinese();
  CTarvoClientApp app;
  app.InitInstance(arguments);
  return 0;
}
