#pragma once
// libHTTP.so in a process of its own, driven like the desktop client drives
// it: the driver program (driver/LibraryDriver.cpp) is copied into a test's
// application folder and started there, so the library's application folder
// is that folder. Each Call runs one HttpInterface member in it on a fresh
// worker thread.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// How a member ended.
struct LibraryReply {
  bool ok = false;
  std::vector<std::string> values;  // results, in the driver's order
  std::string error;                // "MyRunTimeError", "PhoneRunTimeError" or "other"
  std::string what;                 // the exception's text (GBK)

  // "returned", or the exception's class and text ("MyRunTimeError:...").
  std::string Outcome() const { return ok ? "returned" : error + ":" + what; }
  // The first result; empty when there is none.
  std::string Value() const { return values.empty() ? std::string() : values.front(); }
};

class LibraryProcess {
 public:
  // Copies the driver into `folder` and starts it there; throws
  // std::runtime_error when it cannot.
  explicit LibraryProcess(const std::filesystem::path& folder);
  // Kills the driver when it still runs.
  ~LibraryProcess();
  LibraryProcess(const LibraryProcess&) = delete;
  LibraryProcess& operator=(const LibraryProcess&) = delete;

  // Runs `member` with `arguments` (texts as the member takes them, numbers
  // written out). Waits at most `limit` (real time) for the reply; a driver
  // that does not answer in time, or has ended, gives an "other" error.
  LibraryReply Call(const std::string& member, const std::vector<std::string>& arguments = {},
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

  // Asks the driver to end (the library unloads) and waits at most `limit`
  // for it. Its wait status, or nothing when it did not end in time (it is
  // then killed).
  std::optional<int> Exit(std::chrono::milliseconds limit);

  pid_t Pid() const { return pid_; }

 private:
  bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
  void Kill();

  pid_t pid_ = -1;
  int socket_ = -1;
  std::string pending_;
};

// How an ended process ended, for messages: "exit 0", "signal 6".
std::string DescribeStatus(int status);

}  // namespace e2e
