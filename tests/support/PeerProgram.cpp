/*
 * Runs a child process with its standard output on a pipe and reads that pipe line by line against
 * a deadline. Bytes read beyond a line wait in pending_ for the next call. A pid_ above zero means
 * a child not yet reaped; Stop and the destructor both reap it. The pipe outlives Stop, so
 * RestOfOutput can still drain it, and it belongs after Stop: a child still running would keep it
 * waiting.
 */
#include "support/PeerProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace testing_support {

PeerProgram::PeerProgram(const std::vector<std::string>& argv, std::filesystem::path errFile)
    : errFile_(std::move(errFile)) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child except for the copy that dup2 puts on its
  // standard output. The parent's own write end is closed after the spawn, or read would never
  // report the end.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args.front().c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return;
  }
  pid_ = pid;
  output_ = out[0];
}

PeerProgram::~PeerProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (output_ >= 0) ::close(output_);
}

std::optional<std::string> PeerProgram::ReadLine(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Buffered text comes first, so a line already read is returned even after the pipe has closed
    // or the bound has passed. From "a\nb" this returns "a" and keeps "b".
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[512];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(output_);
      output_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<int> PeerProgram::Stop(std::chrono::milliseconds bound) {
  if (pid_ <= 0) return std::nullopt;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return std::nullopt;
  }
  // A reaped pid may be given to another process; forgetting it keeps the destructor from killing
  // that one.
  pid_ = -1;
  if (done < 0 || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::string PeerProgram::RestOfOutput() {
  std::string rest;
  while (const auto line = ReadLine(std::chrono::seconds(5))) rest += *line + "\n";
  // A last line without a line feed is never returned by ReadLine; it is picked up here.
  rest += pending_;
  pending_.clear();
  return rest;
}

std::string PeerProgram::Err() const {
  std::ifstream in(errFile_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
