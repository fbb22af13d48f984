#pragma once
// The operating system as the system check names it: the naming rule of the
// Windows versions the check knows, the same facts read on Linux, and the
// two lines the check logs. Plain functions; texts are GBK.
#include <optional>
#include <string>

struct OsVersion {
  std::string name;
  int major = 0;
  int minor = 0;
  std::string servicePack;
  std::string build;
  // 1 for Windows Vista and later (and every Linux), 0 for older systems,
  // -1 when the version cannot be read.
  int family = -1;
  // False when a system of family 1 has no readable product type.
  bool productTypeRead = true;
};

// What the Windows version call and the registry report.
struct WindowsVersionInfo {
  bool readable = true;
  // 0 Win32s, 1 Windows 95/98, 2 NT.
  int platformId = 2;
  int major = 0;
  int minor = 0;
  unsigned build = 0;
  std::string servicePack;
  // The "ProductType" value; nullopt when it cannot be read.
  std::optional<std::string> productType;
};

// The naming rule of the Windows versions: name, family and build text.
OsVersion NameWindowsVersion(const WindowsVersionInfo& info);

// Linux: the PRETTY_NAME of `osRelease` (the text of an os-release file),
// else its NAME, else `sysname`; major and minor from the kernel `release`
// ("6.1.0-18-amd64" gives 6 and 1), which is also the build text; no service
// pack; family 1.
OsVersion LinuxOsVersion(const std::string& sysname, const std::string& release, const std::string& osRelease);

// This system: uname(2) and /etc/os-release (else /usr/lib/os-release). A
// failing uname gives the unreadable version.
OsVersion ReadOsVersion();

// The check's line that names the system.
std::string OsLine(const OsVersion& version);

// "系统类型:64 位" for a 64-bit machine name of uname ("x86_64", "aarch64",
// ...), "系统类型:32 位" for the others, "获取系统类型失败" without one.
std::string SystemTypeLine(const std::optional<std::string>& machine);
// The same for this system.
std::string ReadSystemTypeLine();
