/*
 * Fills one version structure by either of two routes and turns it into log lines. The Windows
 * route names a system from facts handed to it, while the Linux route combines the kernel's uname
 * data with an os-release text. ReadOsVersion takes the Linux route and borrows the Windows one
 * only for its unreadable result. OsLine picks its format from the family and the product type
 * flag, so both must be set along with the name.
 */
#include "OsVersion.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/text/Gbk.h"

namespace {

constexpr const char* kUnreadable = "无法获取操作系统信息";
constexpr const char* kNoRegistry = "无法获取操作系统注册表信息";

void NameFromProductType(const std::optional<std::string>& productType, int minor, OsVersion& version) {
  // Stays as the name when the product type is missing; the cleared flag then makes OsLine use its
  // short format.
  version.name = kNoRegistry;
  if (!productType) {
    version.productTypeRead = false;
    return;
  }
  // Case is ignored, and a value other than "WinNT" counts as a server.
  const bool workstation = strcasecmp(productType->c_str(), "WinNT") == 0;
  // The caller has already dealt with major versions below 6, so the minor number decides: 6.1
  // with "WinNT" gives "Windows 7".
  switch (minor) {
    case 0:
      version.name = workstation ? "Windows Vista" : "Windows Server 2008";
      break;
    case 1:
      version.name = workstation ? "Windows 7" : "Windows Server 2008 R2";
      break;
    default:
      version.name = workstation ? "Windows 8" : "Windows Server 2012";
      break;
  }
}

// The value of `key` in an os-release text, quotes and escapes removed.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The key must open the line and be followed by "=", so NAME does not match a PRETTY_NAME
    // line. The first match wins.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // At least two characters are needed, or a lone quote would be taken for both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      if (quote == '"') {
        std::string plain;
        for (std::size_t i = 0; i < value.size(); ++i) {
          // Drops the backslash and keeps the character after it, so an escaped quote becomes a
          // plain one. A backslash at the very end has nothing to escape and stays.
          if (value[i] == '\\' && i + 1 < value.size()) ++i;
          plain += value[i];
        }
        value = plain;
      }
    }
    return value;
  }
  return {};
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives an empty text, which makes ReadOsVersion try its second
  // path.
  return in ? text.str() : std::string();
}

}  // namespace

OsVersion NameWindowsVersion(const WindowsVersionInfo& info) {
  OsVersion version;
  if (!info.readable) {
    version.name = kUnreadable;
    version.family = -1;
    return version;
  }
  version.major = info.major;
  version.minor = info.minor;
  version.servicePack = info.servicePack;
  version.family = 0;
  switch (info.platformId) {
    case 2:
      version.build = std::to_string(info.build);
      if (info.major < 5) {
        version.name = "Windows NT";
      } else if (info.major == 5) {
        version.name = info.minor == 0 ? "Windows 2000" : info.minor == 1 ? "Windows XP" : "Windows Server 2003";
      } else {
        version.family = 1;
        NameFromProductType(info.productType, info.minor, version);
      }
      break;
    case 1:
      // 4.10 gives "Windows 98" and 4.0 gives "Windows 95".
      version.name = info.major >= 4 && info.minor > 0 ? "Windows 98" : "Windows 95";
      version.build = std::to_string(info.build & 0xFFu);
      break;
    default:
      version.name = "Windows 3.1";
      break;
  }
  return version;
}

OsVersion LinuxOsVersion(const std::string& sysname, const std::string& release, const std::string& osRelease) {
  OsVersion version;
  version.family = 1;
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  if (name.empty()) name = OsReleaseValue(osRelease, "NAME");
  // An os-release file is UTF-8 and the check's texts are GBK, so its name is converted; sysname
  // is taken as it is.
  version.name = name.empty() ? sysname : platform::Utf8ToGbk(name);
  char* end = nullptr;
  version.major = static_cast<int>(std::strtol(release.c_str(), &end, 10));
  // Read only when digits were found and a dot follows them: "6" leaves minor at 0, and a release
  // that starts with a letter leaves both at 0.
  if (end != release.c_str() && *end == '.') version.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  version.build = release;
  return version;
}

OsVersion ReadOsVersion() {
  utsname names{};
  if (::uname(&names) != 0) {
    WindowsVersionInfo unreadable;
    unreadable.readable = false;
    return NameWindowsVersion(unreadable);
  }
  std::string osRelease = ReadFile("/etc/os-release");
  if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
  return LinuxOsVersion(names.sysname, names.release, osRelease);
}

std::string OsLine(const OsVersion& version) {
  char line[1024];
  // An unreadable version carries its message as the name, so that is logged alone, without
  // numbers.
  if (version.family == -1) return version.name;
  if (version.family == 1 && !version.productTypeRead) {
    std::snprintf(line, sizeof line, "%s 版本号:%d.%d", version.name.c_str(), version.major, version.minor);
  } else {
    // Longer text is cut to the buffer and still terminated. On Linux the service pack is empty,
    // so nothing follows its label.
    std::snprintf(line, sizeof line, "操作系统:%s(%d.%d) 补丁号:%s 编译版本:%s", version.name.c_str(), version.major,
                  version.minor, version.servicePack.c_str(), version.build.c_str());
  }
  return line;
}

std::string SystemTypeLine(const std::optional<std::string>& machine) {
  if (!machine) return "获取系统类型失败";
  // The two names listed are 64-bit machines without "64" in their names; "i686" matches nothing
  // here and counts as 32-bit.
  const bool wide = machine->find("64") != std::string::npos || *machine == "s390x" || *machine == "alpha";
  return wide ? "系统类型:64 位" : "系统类型:32 位";
}

std::string ReadSystemTypeLine() {
  utsname names{};
  if (::uname(&names) != 0) return SystemTypeLine(std::nullopt);
  return SystemTypeLine(std::string(names.machine));
}
