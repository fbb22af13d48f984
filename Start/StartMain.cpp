// The launcher: brings the client program and the library up to date, then
// starts the client. No window of its own; it speaks through message boxes.
#include <string>
#include <vector>

#include "Launcher.h"
#include "LauncherServices.h"
#include "platform/version/VersionNote.h"

TARVO_VERSION_NOTE(1, 0, 0, 1);

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  SystemLauncherServices services;
  return RunLauncher(arguments, services);
}
