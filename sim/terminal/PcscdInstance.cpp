#include "PcscdInstance.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <thread>

#include <PCSC/winscard.h>

#include "platform/pcsc/PcscReaderList.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPcscd = "/usr/sbin/pcscd";
constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr const char* kSocketFolder = "/run/pcscd";
constexpr int kNamespaceFailed = 125;

// One folder per process: the client library caches the socket path.
std::string ProcessFolder() {
  return (fs::temp_directory_path() / ("tarvo-pcscd-" + std::to_string(::getpid()))).string();
}

bool PortFree(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

uint16_t EphemeralPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Folders of test processes that died: their pcscd (normally killed with
// them) is stopped by the pid recorded there, if it still runs our config.
void SweepOrphans() {
  std::error_code ignored;
  const std::string prefix = "tarvo-pcscd-";
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + prefix.size()));
    if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    pid_t daemon = 0;
    std::ifstream(entry.path() / "daemon.pid") >> daemon;
    if (daemon > 0) {
      std::ifstream cmdline("/proc/" + std::to_string(daemon) + "/cmdline");
      const std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
      if (arguments.find((entry.path() / "reader.conf").string()) != std::string::npos) ::kill(daemon, SIGKILL);
    }
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

std::string PcscdInstance::Unavailable() {
  if (::geteuid() != 0) return "a private pcscd needs root (mount namespace, fixed socket folder)";
  if (::access(kPcscd, X_OK) != 0) return std::string(kPcscd) + " is not installed (package pcscd)";
  if (::access(kVpcdDriver, R_OK) != 0) return std::string(kVpcdDriver) + " is missing (package vsmartcard-vpcd)";
  return "";
}

PcscdInstance::PcscdInstance(std::string friendlyName) : name_(std::move(friendlyName)) {}

PcscdInstance::~PcscdInstance() { Stop(); }

bool PcscdInstance::PickPort() {
  // vpcd listens on the reader's port and the next one (second slot).
  for (int attempt = 0; attempt < 50; ++attempt) {
    const uint16_t port = EphemeralPort();
    if (port != 0 && port != 0xFFFF && PortFree(port + 1)) {
      port_ = port;
      return true;
    }
  }
  return false;
}

bool PcscdInstance::WriteConfig(std::string& error) const {
  char channel[16];
  std::snprintf(channel, sizeof channel, "0x%04X", port_);
  std::ofstream conf(folder_ + "/reader.conf");
  conf << "FRIENDLYNAME \"" << name_ << "\"\n"
       << "DEVICENAME   /dev/null:" << channel << "\n"
       << "LIBPATH      " << kVpcdDriver << "\n"
       << "CHANNELID    " << channel << "\n";
  if (!conf) error = "cannot write " + folder_ + "/reader.conf";
  return static_cast<bool>(conf);
}

bool PcscdInstance::Start(std::chrono::milliseconds limit, std::string& error) {
  Stop();
  if (const std::string why = Unavailable(); !why.empty()) {
    error = why;
    return false;
  }
  SweepOrphans();
  folder_ = ProcessFolder();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  if (!fs::create_directories(folder_, ignored)) {
    error = "cannot make " + folder_;
    return false;
  }
  ::chmod(folder_.c_str(), 0755);
  if (!PickPort()) {
    error = "no free port pair for vpcd";
    return false;
  }
  if (!WriteConfig(error)) return false;
  const std::string socket = folder_ + "/pcscd.comm";
  ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
  ::mkdir(kSocketFolder, 0755);

  // Everything the child needs is made before fork: it only makes system calls.
  const std::string conf = folder_ + "/reader.conf";
  const std::string log = folder_ + "/pcscd.log";
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder_.c_str(), kSocketFolder, nullptr, MS_BIND, nullptr) != 0)
      ::_exit(kNamespaceFailed);
    char* const argv[] = {const_cast<char*>("pcscd"), const_cast<char*>("-f"), const_cast<char*>("-c"),
                          const_cast<char*>(conf.c_str()), nullptr};
    ::execv(kPcscd, argv);
    ::_exit(127);
  }
  pid_ = pid;
  { std::ofstream(folder_ + "/daemon.pid") << pid << '\n'; }

  // A real daemon: its start-up takes real time.
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  const std::size_t expected = 2;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = WIFEXITED(status) && WEXITSTATUS(status) == kNamespaceFailed
                  ? "cannot give pcscd a mount namespace of its own"
                  : "pcscd ended at start: " + Log();
      return false;
    }
    std::vector<std::string> listed;
    if (platform::pcsc::ListReaders(listed) == 0 && listed.size() >= expected) {
      readers_ = listed;
      return true;
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      error = "pcscd did not list its readers in time: " + Log();
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PcscdInstance::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= giveUp) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  readers_.clear();
}

bool WaitForPcscCard(const std::string& reader, bool present, std::chrono::milliseconds limit) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  SCARD_READERSTATE state{};
  state.szReader = reader.c_str();
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  bool reached = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    const LONG rv = SCardGetStatusChange(context, static_cast<DWORD>(left), &state, 1);
    if (rv != SCARD_S_SUCCESS) break;
    if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present) {
      reached = true;
      break;
    }
    state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
  }
  SCardReleaseContext(context);
  return reached;
}

uint16_t PcscdInstance::Port(int slot) const { return static_cast<uint16_t>(port_ + slot); }

std::string PcscdInstance::Log() const {
  std::ifstream in(folder_ + "/pcscd.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sim
