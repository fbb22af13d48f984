#pragma once
// Child processes of the launcher tests: run to the end with their output
// captured, or kept running with a pipe to their input and from their output.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace start_test {

struct ChildOptions {
  // Replaces the environment when given ("NAME=value" entries).
  std::optional<std::vector<std::string>> environment;
  // The child's current folder; empty: ours.
  std::filesystem::path folder;
};

struct ChildResult {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] an absolute path) to its end.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Closes its input and waits for it.
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // The next line it writes (without the line feed), or nullopt at its end
  // or after `bound`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds bound = std::chrono::seconds(20));
  void Kill(int signal);
  // Waits for its end; the waitpid status.
  int Wait();
  // Waits up to `bound` for its end: the waitpid status, or nullopt while it
  // still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds bound);
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  bool waited_ = false;
  int status_ = 0;
};

// Waits until `file` exists (its writer puts it in place whole) and reads
// it; false when it did not appear within `bound`.
bool WaitForFile(const std::filesystem::path& file, std::string& content,
                 std::chrono::milliseconds bound = std::chrono::seconds(20));

// The program's absolute path found on PATH, or nullopt.
std::optional<std::string> FindProgram(const std::string& name);

// The environment of this process, as "NAME=value" entries, without the
// names in `drop`.
std::vector<std::string> CurrentEnvironment(const std::vector<std::string>& drop = {});

}  // namespace start_test
