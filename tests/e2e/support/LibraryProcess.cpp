/*
 * Runs the driver as a child process and talks to it over one socket pair that serves as the
 * child's stdin and stdout. Call writes one line with the member name and hex arguments, then
 * ReadLine collects one reply line, keeping surplus bytes in pending_. Exit asks for an orderly
 * end and reaps the child, with Kill as the last resort and in the destructor. pid_ doubles as the
 * state: it is positive while a child is unreaped and -1 otherwise.
 */
#include "LibraryProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDriverName = "tarvo-e2e-driver";

// Hex keeps blanks and newlines inside an argument from being taken for field and line ends: "a b"
// travels as 612062.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

// Empty fields are kept, so "ok " yields "ok" and "" and an empty result still counts as a value.
// There is at least one field even for an empty line, which lets Call read fields[0] unchecked.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank - start));
    if (blank == std::string::npos) return fields;
    start = blank + 1;
  }
}

LibraryReply Failure(const std::string& why) {
  LibraryReply reply;
  reply.error = "other";
  reply.what = why;
  return reply;
}

}  // namespace

LibraryProcess::LibraryProcess(const std::filesystem::path& folder) {
  const std::filesystem::path program = folder / kDriverName;
  std::filesystem::copy_file(TARVO_E2E_DRIVER, program, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  int pair[2];
  // Close-on-exec keeps the parent's end out of the child; the dup2 copies on stdin and stdout do
  // not inherit the flag and survive the exec.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error("socketpair failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  // The child's end is closed in the parent, so the driver's death shows as end of stream in
  // ReadLine rather than a wait for the full limit.
  socket_ = pair[0];
  if (spawned != 0) {
    // A constructor that throws gets no destructor call, so the socket is closed here.
    pid_ = -1;
    ::close(socket_);
    socket_ = -1;
    throw std::runtime_error("cannot start " + path);
  }
}

LibraryProcess::~LibraryProcess() {
  Kill();
  if (socket_ >= 0) ::close(socket_);
}

void LibraryProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Reaping the child before pid_ is cleared leaves no zombie, and an interrupted wait is
  // repeated.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool LibraryProcess::ReadLine(std::string& line, Clock::time_point deadline) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    // The time left is worked out anew each round, so partial reads and interrupted calls do not
    // stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{socket_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

LibraryReply LibraryProcess::Call(const std::string& member, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds limit) {
  if (pid_ <= 0) return Failure("the driver has ended");
  std::string request = member;
  for (const std::string& argument : arguments) request += " " + Hex(argument);
  request += "\n";
  for (std::size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a write to a dead driver into an error return; SIGPIPE would end the test
    // process.
    const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failure("the driver does not take requests");
    sent += static_cast<std::size_t>(n);
  }
  std::string line;
  if (!ReadLine(line, Clock::now() + limit)) return Failure(member + ": no reply from the driver");
  const std::vector<std::string> fields = Split(line);
  LibraryReply reply;
  if (fields[0] == "ok") {
    reply.ok = true;
    for (std::size_t i = 1; i < fields.size(); ++i) reply.values.push_back(Unhex(fields[i]));
  } else if (fields[0] == "error" && fields.size() == 3) {
    reply.error = fields[1];
    reply.what = Unhex(fields[2]);
  } else {
    return Failure("unreadable reply: " + line);
  }
  return reply;
}

std::optional<int> LibraryProcess::Exit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  ::send(socket_, "exit\n", 5, MSG_NOSIGNAL);
  ::shutdown(socket_, SHUT_WR);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG makes this a poll every 10 ms, as a blocking waitpid could not keep to the limit.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return status;
    }
    if (Clock::now() >= deadline) {
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace e2e
