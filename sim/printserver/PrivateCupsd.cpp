/*
 * Runs a cupsd of its own out of one folder. The constructor writes the configuration there,
 * starts the scheduler through NamespacedChild and waits until its socket accepts a connection.
 * Queues are then added by running lpadmin against that server, while WaitUntilIdle asks it for
 * active jobs through libcups. pid_ ties these together: it is positive while there is a process
 * to stop and reap, and is set to -1 once that is done, so that Stop can be called again.
 */
#include "sim/printserver/PrivateCupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "sim/namespaces/NamespacedChild.h"

extern char** environ;

namespace sim {
namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
// The pause between tries in each of the waiting loops: start, stop and idle.
constexpr auto kPoll = std::chrono::milliseconds(50);

// A driver that takes PDF and leaves it as PDF for the device.
constexpr const char* kPdfPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RCPTPDF.PPD"
*Manufacturer: "Test"
*Product: "(Receipt PDF file)"
*ModelName: "Receipt PDF file"
*ShortNickName: "Receipt PDF file"
*NickName: "Receipt PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

// The stream is tested after the write, so a file that could not be opened is reported here too.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Tells whether something is listening: the socket file alone is not enough, a connection has to
// succeed.
bool Connectable(const std::filesystem::path& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is left alone, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The environment of a child: ours, with CUPS_SERVER replaced.
std::vector<std::string> ChildEnvironment(const std::string& server) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Dropped even when `server` is empty, so a child does not inherit the caller's print server.
    if (std::strncmp(*entry, "CUPS_SERVER=", 12) != 0) env.emplace_back(*entry);
  }
  if (!server.empty()) env.push_back("CUPS_SERVER=" + server);
  return env;
}

// The pointers lead into the strings themselves: `texts` must outlive the result and stay
// unchanged until the spawn is done. The closing null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A file that cannot be opened reads as "", so a log not yet written is no error.
std::string ReadLog(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Runs a program found through PATH and waits for it. Returns its exit status, or -1 when the pipe
// or the spawn fails or a signal ended the program. With `output`, standard output is appended to
// it; otherwise it is discarded, as standard error is in both cases.
int PrivateCupsd::Run(const std::vector<std::string>& argv, const std::string& server, std::string* output) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChildEnvironment(server);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the program; the dup2 below gives it a copy as
  // standard output that survives the exec.
  if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our write end has to be closed before reading, or read would never report the end. Reading
  // comes before waitpid because a child with more output than the pipe holds blocks until someone
  // reads it.
  if (output != nullptr) {
    ::close(pipeFds[1]);
    if (spawned == 0) {
      char buffer[4096];
      ssize_t got = 0;
      while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) output->append(buffer, static_cast<std::size_t>(got));
      }
    }
    ::close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Under root: a user namespace in which root is an ordinary user (any id but
// 0), so cupsd runs its filters as itself.
NamespacePlan SchedulerPlan() {
  NamespacePlan plan;
  // Without root no namespace is made, and insideId then has no effect.
  plan.user = ::geteuid() == 0;
  plan.insideId = 4242;
  return plan;
}

}  // namespace

// Returns "" when a private cupsd can be started, else the reason. The program file is looked up
// on each call, while the namespace trial, which forks a child, runs once.
std::string PrivateCupsd::Unavailable() {
  if (::access(kCupsd, X_OK) != 0) return std::string(kCupsd) + " is not installed (package cups-daemon)";
  // The kernel's answer does not change while the process runs.
  static const std::string refusal = SchedulerPlan().user ? NamespacedChild::Refusal(SchedulerPlan()) : "";
  return refusal;
}

PrivateCupsd::PrivateCupsd(const std::filesystem::path& folder, std::chrono::milliseconds startLimit,
                           const std::string& maxRequestSize)
    : folder_(folder), socket_(folder / "cups.sock") {
  if (const std::string why = Unavailable(); !why.empty()) throw std::runtime_error(why);
  // The terminator needs a place too, hence >=: with the 108 bytes Linux gives sun_path, 107
  // characters is the longest path.
  if (socket_.string().size() >= sizeof(sockaddr_un{}.sun_path)) throw std::runtime_error("socket path too long");
  namespace fs = std::filesystem;
  for (const char* sub : {"etc/ppd", "spool", "cache", "state", "log", "tmp"}) fs::create_directories(folder_ / sub);
  const std::string root = folder_.string();
  // The socket is the one address listened on, and no authentication is asked for, so lpadmin
  // works without a password. An empty maxRequestSize leaves the line out and cupsd's own default
  // in force.
  WriteText(folder_ / "etc" / "cupsd.conf", "Listen " + socket_.string() +
                                                "\nLogLevel info\nAccessLogLevel all\nBrowsing No\nWebInterface No\n"
                                                "DefaultAuthType None\nMaxJobTime 60\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                                "</Policy>\n" +
                                                (maxRequestSize.empty() ? "" : "MaxRequestSize " + maxRequestSize + "\n"));
  // Each directory and log is pointed into the folder, away from the system's cupsd. FileDevice
  // Yes is what lets AddFileQueue use file: devices.
  WriteText(folder_ / "etc" / "cups-files.conf",
            "ServerRoot " + root + "/etc\nRequestRoot " + root + "/spool\nCacheDir " + root + "/cache\nStateDir " +
                root + "/state\nTempDir " + root + "/tmp\nAccessLog " + root + "/log/access_log\nErrorLog " + root +
                "/log/error_log\nPageLog " + root + "/log/page_log\nPrintcap " + root +
                "/state/printcap\nFileDevice Yes\n");

  scheduler_ = std::make_unique<NamespacedChild>();
  std::string error;
  // -f keeps cupsd in the foreground, so the pid stays that of the scheduler and waitpid can watch
  // it. Its output goes nowhere, which is why errors below quote the error log. The thread that
  // gets here must live as long as the server, since the child is killed when that thread ends.
  if (!scheduler_->Start(SchedulerPlan(),
                         {kCupsd, "-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"}, {},
                         error))
    throw std::runtime_error("cannot start cupsd: " + error);
  pid_ = scheduler_->Pid();

  const auto deadline = std::chrono::steady_clock::now() + startLimit;
  while (!Connectable(socket_)) {
    int status = 0;
    // An early end is noticed here without waiting for the limit. This also reaps the child, which
    // SetupFailure requires.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The pid is free for reuse once reaped and must not be signalled again.
      pid_ = -1;
      bool refused = false;
      const std::string failure = scheduler_->SetupFailure(refused);
      throw std::runtime_error(failure.empty() ? "cupsd ended at start: " + ErrorLog()
                                               : "cannot start cupsd: " + failure);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      const std::string log = ErrorLog();
      // A constructor that throws gets no destructor call, so the process is stopped here.
      Stop();
      throw std::runtime_error("cupsd did not answer in time: " + log);
    }
    std::this_thread::sleep_for(kPoll);
  }
}

PrivateCupsd::~PrivateCupsd() { Stop(); }

void PrivateCupsd::Stop() {
  // Besides making a second call harmless, this keeps -1 from kill, where it would mean every
  // process we may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // cupsd gets five seconds to end by itself; after SIGKILL the wait can block, as that signal
  // cannot be ignored.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  pid_ = -1;
}

void PrivateCupsd::AddFileQueue(const std::string& name, Queue kind, const std::filesystem::path& output) {
  AddQueue(name, kind, "file://" + output.string());
}

void PrivateCupsd::AddQueue(const std::string& name, Queue kind, const std::string& deviceUri) {
  // -E has to follow -p: there it enables the queue and accepts jobs, whereas before it lpadmin
  // takes it as a request for encryption.
  std::vector<std::string> argv = {"lpadmin", "-p", name, "-E", "-v", deviceUri};
  if (kind == Queue::Raw) {
    argv.insert(argv.end(), {"-m", "raw"});
  } else {
    // Named after the queue, so queues in the same folder do not overwrite each other's PPD.
    const auto ppd = folder_ / (name + ".ppd");
    WriteText(ppd, kPdfPpd);
    argv.insert(argv.end(), {"-P", ppd.string()});
  }
  if (Run(argv, Server()) != 0) throw std::runtime_error("lpadmin could not add " + name + ": " + ErrorLog());
}

void PrivateCupsd::SetDefault(const std::string& name) {
  if (Run({"lpadmin", "-d", name}, Server()) != 0) throw std::runtime_error("lpadmin could not set the default");
}

// Polls until no job is active on any queue. The limit is checked between tries, so there is at
// least one query even with a limit of 0, and a slow one can overrun it.
bool PrivateCupsd::WaitUntilIdle(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    // -1 stands for "no answer": a failed connection or query is retried and not taken for an idle
    // server.
    int active = -1;
    if (http != nullptr) {
      cups_job_t* jobs = nullptr;
      active = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
      // A failed query returns -1, which is no count to free by.
      cupsFreeJobs(active > 0 ? active : 0, jobs);
      httpClose(http);
    }
    if (active == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

// Read afresh on each call, so it shows what cupsd has written up to now.
std::string PrivateCupsd::ErrorLog() const { return ReadLog(folder_ / "log" / "error_log"); }

std::string PrivateCupsd::AccessLog() const { return ReadLog(folder_ / "log" / "access_log"); }

}  // namespace sim
