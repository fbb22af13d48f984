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
  // The whole line in one call: lines of several threads do not mix.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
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
