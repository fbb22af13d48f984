#pragma once
// How the launcher reaches the user and other programs. The program uses the
// system's (SystemLauncherServices); tests record what it asks for.
#include <filesystem>
#include <string>
#include <vector>

class LauncherServices {
 public:
  virtual ~LauncherServices() = default;
  // Shows `gbkText` in a message box captioned "启动程序" and returns when it
  // is closed.
  virtual void MessageBox(const std::string& gbkText) = 0;
  // Starts `program` (an absolute path) with `argv` as its whole argument
  // list, without waiting for it. False when it could not be started.
  virtual bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& argv) = 0;
  // Opens a web page in the user's browser.
  virtual void OpenPage(const std::string& url) = 0;
};

// The system's: message boxes on the desktop (always also written to
// standard error), posix_spawn, xdg-open.
class SystemLauncherServices final : public LauncherServices {
 public:
  void MessageBox(const std::string& gbkText) override;
  bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& argv) override;
  void OpenPage(const std::string& url) override;
};
