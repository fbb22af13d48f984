#pragma once
// Starting another program in place of CreateProcess and the shell's "open":
// always by an absolute path or a fixed tool name with an argument list,
// never through a shell, never by looking a program name up in PATH.
#include <filesystem>
#include <optional>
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

// Starts the desktop tool `tool` (xdg-open, xdg-email: found as the user's
// desktop finds it) with `argv` (argv[0] included) and its standard input,
// output and error on /dev/null, so that nothing it prints reaches this
// program's console. Returns the child's id, which the caller reaps with
// ChildExitCode, or -1 when it could not be started.
pid_t StartQuietTool(const char* tool, const std::vector<std::string>& argv);

// The exit code of the child `pid` once it has ended, which reaps it (128 +
// the signal's number for a child ended by a signal; -1 for an id that is
// not a child of this process); nothing while it runs. Never waits.
std::optional<int> ChildExitCode(pid_t pid);

}  // namespace platform
