#pragma once
// Starting another program in place of CreateProcess and the shell's "open":
// always by an absolute path or a fixed tool name with an argument list,
// never through a shell, never by looking a program name up in PATH.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts `program`, which must be an absolute path, with `argv` as its whole
// argument list (argv[0] included), this process's environment and current
// folder and a clear signal mask; waits for nothing. Returns the child's id,
// or -1 when the path is not absolute or the program could not be started
// (`error`, when given, then holds the errno value).
pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& argv,
                   int* error = nullptr);

// Opens an http or https address in the user's browser with xdg-open, the
// address as its one argument. False for other addresses or when xdg-open
// could not be started.
bool OpenInBrowser(const std::string& url);

}  // namespace platform
