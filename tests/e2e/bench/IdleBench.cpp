// How quiet the library and the client are while idle, and how fast the
// client shows its login window.
//
// 1. The library after SetType (its background threads running), in the
//    whole-flow driver, for a sample window: the voluntary context switches
//    of each thread, per minute.
// 2. The client at its login window (started in an application folder of
//    its own, its servers unreachable), the same way.
// 3. Start-up: from the start of the process to its first painted window,
//    for the client and for a plain Qt dialog of the same size started the
//    same way (both with the same preloaded probe), alternately; and, to
//    show what text costs, the same dialog with one line in the client's
//    font (fontconfig set up as the client sets it up).
//
//   IdleBench [--seconds=60] [--runs=9]
//
// The Qt programs run on the platform of QT_QPA_PLATFORM (offscreen when it
// is not set). A benchmark, not a test: it reports, it does not judge.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFloor.h"
#include "LibraryProcess.h"
#include "support/TestAppFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ThreadCount {
  std::string name;
  long long voluntary = 0;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Voluntary context switches of every thread of `pid`, by thread id: each is
// a thread going to sleep, so each is one wake-up.
std::map<int, ThreadCount> Switches(pid_t pid) {
  std::map<int, ThreadCount> threads;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    ThreadCount count;
    count.name = ReadFile(task.path() / "comm");
    if (!count.name.empty() && count.name.back() == '\n') count.name.pop_back();
    std::istringstream status(ReadFile(task.path() / "status"));
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) count.voluntary = std::atoll(line.c_str() + 24);
    threads[std::atoi(task.path().filename().c_str())] = count;
  }
  return threads;
}

double LoadAverage() {
  double load = 0;
  std::sscanf(ReadFile("/proc/loadavg").c_str(), "%lf", &load);
  return load;
}

// Samples `pid` for `seconds` and prints each thread's wake-ups per minute.
void ReportWakeUps(const char* what, pid_t pid, int seconds) {
  const auto before = Switches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto after = Switches(pid);
  const double perMinute = 60.0 / seconds;
  double total = 0;
  std::printf("%s: %zu threads, sample %d s\n", what, after.size(), seconds);
  for (const auto& [tid, count] : after) {
    const auto it = before.find(tid);
    const long long start = it == before.end() ? 0 : it->second.voluntary;
    const double rate = static_cast<double>(count.voluntary - start) * perMinute;
    total += rate;
    std::printf("  %7d %-16s %8.1f wake-ups/min%s\n", tid, count.name.c_str(), rate,
                it == before.end() ? " (started during the sample)" : "");
  }
  std::printf("  total %.1f wake-ups/min\n\n", total);
}

// A Qt program started with the paint probe preloaded; its report comes on
// a pipe.
class ProbedProgram {
 public:
  // `runtime` becomes XDG_RUNTIME_DIR: the client's instance lock lives
  // there, so a client running elsewhere on the machine does not count.
  ProbedProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& runtime,
                bool exitAfterPaint, const std::string& fontConfig = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TARVO_PAINT_", 12) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
          std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
          (fontConfig.empty() || std::strncmp(*e, "FONTCONFIG_FILE=", 16) != 0))
        environment.push_back(*e);
    if (!fontConfig.empty()) environment.push_back("FONTCONFIG_FILE=" + fontConfig);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("LD_PRELOAD=" TARVO_PAINT_PROBE);
    environment.push_back("TARVO_PAINT_FD=3");
    if (exitAfterPaint) environment.push_back("TARVO_PAINT_EXIT=1");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    start_ = std::chrono::steady_clock::now();
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
  }

  ~ProbedProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_ >= 0) ::close(read_);
  }

  // Waits (at most 60 s) for the first painted window: the time from the
  // start, and the window's size.
  std::optional<double> PaintedAfterMs(int& width, int& height) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (line.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{read_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[128];
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    long long ns = 0;
    if (std::sscanf(line.c_str(), "%lld %d %d", &ns, &width, &height) != 3) return std::nullopt;
    const auto painted = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    return std::chrono::duration<double, std::milli>(painted - start_).count();
  }

  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int read_ = -1;
  std::chrono::steady_clock::time_point start_;
};

// An application folder holding a copy of the client, its font alias and
// the sample settings (whose servers nobody serves here).
struct ClientFolder {
  ClientFolder() {
    const fs::path bin = fs::path(TARVO_BINARY_DIR) / "bin";
    fs::copy_file(TARVO_CLIENT, folder / "TarvoClient");
    fs::copy_file(bin / "fonts.conf", folder / "fonts.conf");
  }
  std::string Program() const { return (folder / "TarvoClient").string(); }
  const fs::path& Path() const { return folder.Path(); }
  testing_support::TestAppFolder folder;
};

int Option(int argc, char** argv, const char* name, int fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return std::atoi(argv[i] + prefix.size());
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = std::max(1, Option(argc, argv, "seconds", 60));
  const int runs = std::max(1, Option(argc, argv, "runs", 9));
  std::printf("IdleBench: %d s samples, %d start-up runs each; %u cores, load average %.2f at start\n\n", seconds, runs,
              std::thread::hardware_concurrency(), LoadAverage());

  {
    testing_support::TestAppFolder folder;
    e2e::LibraryProcess library(folder.Path());
    if (!library.Call("SetType", {"0"}).ok) {
      std::printf("the library did not take SetType\n");
      return 1;
    }
    std::this_thread::sleep_for(1s);  // the upload thread's first pass
    ReportWakeUps("library after SetType (driver process)", library.Pid(), seconds);
    library.Exit(10s);
  }

  int width = 0;
  int height = 0;
  {
    ClientFolder client;
    ProbedProgram program(client.Program(), {}, client.Path(), false);
    if (!program.PaintedAfterMs(width, height)) {
      std::printf("the client showed no window\n");
      return 1;
    }
    std::this_thread::sleep_for(1s);  // the start-up threads end
    ReportWakeUps("client at its login window", program.Pid(), seconds);
  }

  const std::string fontConfig = (fs::path(TARVO_BINARY_DIR) / "bin" / "fonts.conf").string();
  std::vector<double> client, plain, text;
  for (int run = 0; run < runs; ++run) {
    {
      ClientFolder folder;
      ProbedProgram program(folder.Program(), {}, folder.Path(), true);
      if (const auto ms = program.PaintedAfterMs(width, height)) client.push_back(*ms);
    }
    testing_support::TestAppFolder runtime(false);
    ProbedProgram program(TARVO_PLAIN_DIALOG, {std::to_string(width), std::to_string(height)}, runtime.Path(), true);
    int w = 0;
    int h = 0;
    if (const auto ms = program.PaintedAfterMs(w, h)) plain.push_back(*ms);
    ProbedProgram withText(TARVO_PLAIN_DIALOG, {std::to_string(width), std::to_string(height), "--text"},
                           runtime.Path(), true, fontConfig);
    if (const auto ms = withText.PaintedAfterMs(w, h)) text.push_back(*ms);
  }
  const bench::Spread c = bench::SpreadOf(client);
  const bench::Spread p = bench::SpreadOf(plain);
  const bench::Spread t = bench::SpreadOf(text);
  std::printf("start to first painted window (%dx%d), ms: min / median / max\n", width, height);
  std::printf("  client        %7.1f / %7.1f / %7.1f   (%zu runs)\n", c.min, c.median, c.max, client.size());
  std::printf("  plain dialog  %7.1f / %7.1f / %7.1f   (%zu runs)\n", p.min, p.median, p.max, plain.size());
  std::printf("  dialog + text %7.1f / %7.1f / %7.1f   (%zu runs)\n", t.min, t.median, t.max, text.size());
  if (p.median > 0)
    std::printf("  ratio of the medians %.2f (to the dialog with text %.2f)\n", c.median / p.median,
                t.median > 0 ? c.median / t.median : 0.0);
  std::printf("load average at the end %.2f\n", LoadAverage());
  return 0;
}
