#include "platform/log/FaultLog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

void LogFault(std::string_view text) {
  std::string line = program_invocation_short_name;
  line += ": ";
  line += text;
  line += '\n';
  // The whole line in one call: lines of several threads do not mix. A
  // line the error output does not take whole is not tried again.
  while (::write(STDERR_FILENO, line.data(), line.size()) < 0 && errno == EINTR) {
  }
}

void LogSystemFault(std::string_view what, const std::filesystem::path& path, std::string_view call, int error) {
  char buffer[256];
  std::string text(what);
  text += ' ';
  text += path.string();
  text += ": ";
  text += call;
  text += ": ";
  text += ::strerror_r(error, buffer, sizeof buffer);
  LogFault(text);
}

}  // namespace platform
