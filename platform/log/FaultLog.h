#pragma once
// Faults a program answers for as its rules say but whose cause the user's
// screen does not tell (a lock file or a folder that cannot be used): one
// line each on the process's standard error, "<program>: <text>", which a
// desktop session keeps in its journal. Any thread; a line is written whole.
#include <filesystem>
#include <string_view>

namespace platform {

void LogFault(std::string_view text);

// "<what> <path>: <call>: <the system's text of error>".
void LogSystemFault(std::string_view what, const std::filesystem::path& path, std::string_view call, int error);

}  // namespace platform
