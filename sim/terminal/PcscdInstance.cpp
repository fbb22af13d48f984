#include "PcscdInstance.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <PCSC/winscard.h>

#include "platform/pcsc/PcscReaderList.h"
#include "sim/namespaces/NamespacedChild.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPcscd = "/usr/sbin/pcscd";
constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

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

// This process's pid namespace: a pid names a process only within it.
std::string PidNamespace() {
  struct stat info {};
  return ::stat("/proc/self/ns/pid", &info) == 0 ? std::to_string(info.st_ino) : "0";
}

// One folder per process: the client library caches the socket path. Its
// name holds the pid namespace and the pid of the process that owns it.
constexpr const char* kFolderPrefix = "tarvo-pcscd-";

std::string ProcessFolder() {
  return (fs::temp_directory_path() / (kFolderPrefix + PidNamespace() + "-" + std::to_string(::getpid()))).string();
}

// Removes the folders that test processes of ours left when they died: of
// this user, named for this pid namespace and a pid that is gone. Their
// daemons ended with them (SIGKILL on the parent's death), so nothing is
// killed here.
void SweepOrphans() {
  std::error_code ignored;
  const std::string prefix = kFolderPrefix + PidNamespace() + "-";
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    fs::remove_all(entry.path(), ignored);
  }
}

// A mount namespace for pcscd, with a tmpfs on /run and our folder on
// /run/pcscd, its fixed socket folder; without root in a user namespace of its
// own, where pcscd is root.
NamespacePlan DaemonPlan(const std::string& folder) {
  NamespacePlan plan;
  plan.user = ::geteuid() != 0;
  plan.insideId = 0;
  plan.privateRun = true;
  plan.runFolder = "pcscd";
  plan.runSource = folder;
  return plan;
}

}  // namespace

std::string PcscdInstance::Unavailable() {
  if (::access(kPcscd, X_OK) != 0) return std::string(kPcscd) + " is not installed (package pcscd)";
  if (::access(kVpcdDriver, R_OK) != 0) return std::string(kVpcdDriver) + " is missing (package vsmartcard-vpcd)";
  // The kernel's answer does not change while the process runs.
  static const std::string refusal = NamespacedChild::Refusal(DaemonPlan({}));
  return refusal;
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
  // An earlier instance of this process left it; a folder of another user
  // under our name is left alone.
  if (struct stat info {};
      ::lstat(folder_.c_str(), &info) == 0 && (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())) {
    error = folder_ + " is not ours";
    folder_.clear();
    return false;
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  if (!fs::create_directories(folder_, ignored)) {
    error = "cannot make " + folder_;
    return false;
  }
  ::chmod(folder_.c_str(), 0700);
  if (!PickPort()) {
    error = "no free port pair for vpcd";
    return false;
  }
  if (!WriteConfig(error)) return false;
  const std::string socket = folder_ + "/pcscd.comm";
  ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);

  daemon_ = std::make_unique<NamespacedChild>();
  if (!daemon_->Start(DaemonPlan(folder_), {kPcscd, "-f", "-c", folder_ + "/reader.conf"}, folder_ + "/pcscd.log",
                      error))
    return false;
  pid_ = daemon_->Pid();

  // A real daemon: its start-up takes real time.
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  const std::size_t expected = 2;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      bool refused = false;
      const std::string failure = daemon_->SetupFailure(refused);
      error = refused             ? failure
              : failure.empty() ? "pcscd ended at start: " + Log()
                                : "pcscd could not be given its private /run: " + failure;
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
  daemon_.reset();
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
