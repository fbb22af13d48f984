#pragma once
// A simulated peer's program run as the demo runs it: kept running, its
// standard output read line by line (its port, "ready"), its standard error
// written to a file, and stopped with SIGTERM as the demo stops it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class PeerProgram {
 public:
  // Starts `argv` (argv[0] the program's path) with standard input from
  // /dev/null and standard error to `errFile`. Started() says whether it ran.
  PeerProgram(const std::vector<std::string>& argv, std::filesystem::path errFile);
  // Kills it (SIGKILL) and waits for it when it still runs.
  ~PeerProgram();
  PeerProgram(const PeerProgram&) = delete;
  PeerProgram& operator=(const PeerProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // The next line of its standard output (without the line feed), or
  // nullopt at its end or after `bound`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds bound);
  // SIGTERM, then waits up to `bound` for its end (SIGKILL after that): its
  // exit code, or nullopt when it did not exit by itself.
  std::optional<int> Stop(std::chrono::milliseconds bound);
  // What it wrote to its standard output after the lines read, up to its
  // end (after Stop).
  std::string RestOfOutput();
  // Its standard error so far.
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::filesystem::path errFile_;
};

}  // namespace testing_support
