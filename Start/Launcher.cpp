#include "Launcher.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "LauncherServices.h"
#include "platform/lock/InstanceLock.h"
#include "platform/time/Clock.h"
#include "Start/shared/InstanceNames.h"
#include "Start/shared/UpdateSettings.h"

namespace {

// True when the client's lock is free, after waiting up to `wait` for it.
bool ClientLockFree(std::chrono::milliseconds wait, std::chrono::milliseconds poll) {
  platform::Clock& clock = platform::CurrentClock();
  const auto deadline = clock.Monotonic() + wait;
  while (platform::InstanceLock::IsHeld(kClientInstanceMutex)) {
    if (clock.Monotonic() >= deadline) return false;
    platform::SleepFor(poll);
  }
  return true;
}

// The argument's leading decimal value (0 without one), within int's range.
int LeadingDecimal(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

int RunLauncher(const std::vector<std::string>& arguments, LauncherServices& services,
                const LauncherOptions& options) {
  const platform::InstanceLock launcherLock(kLauncherInstanceMutex);
  if (launcherLock.AlreadyExists()) {
    services.MessageBox("客户端启动程序程序已经在运行");
    return kLauncherFailed;
  }
  // Only tested, never held: the client takes it itself. Without an
  // argument the client's update page started us and may still be closing.
  const auto wait = arguments.empty() ? options.clientWait : std::chrono::milliseconds(0);
  if (!ClientLockFree(wait, options.clientPoll)) {
    services.MessageBox("客户端已经在运行");
    return kLauncherFailed;
  }
  if (arguments.size() > 1) {
    services.MessageBox("启动程序参数个数错误");
    return kLauncherFailed;
  }
  const int type = arguments.empty() ? 0 : LeadingDecimal(arguments.front());

  CAutoUpdater updater(options.updater);
  if (!updater.CheckAndUpdate()) {
    services.MessageBox("客户端程序损坏,请下载安装最新的客户端");
    services.OpenPage(DownloadPageAddress());
    return kLauncherFailed;
  }
  // The old client starts, but the user hears why nothing changed.
  if (updater.AttemptFailed()) services.MessageBox("升级失败，请稍后重试！");
  // By its full path: nothing planted in the search path or the current
  // folder is ever started in its place.
  const std::filesystem::path client = updater.AppFolder() / kMainFile;
  if (!services.StartProcess(client, {client.string(), std::to_string(type)})) {
    services.MessageBox("创建进程失败，请重新安装应用程序");
    return kLauncherFailed;
  }
  return kLauncherStarted;
}
