/*
 * Converts a spreadsheet document to a legacy Excel workbook by running LibreOffice without a
 * window. A SpreadsheetApp takes its setup from the override or the defaults; Start must then
 * succeed before SaveAs does anything. SaveAs writes the document to a temporary folder, runs the
 * converter there through RunToEnd, checks the result and only then writes the target. The
 * override is shared by the process and guarded by a mutex, while each object keeps its own copy
 * of the setup.
 */
#include "platform/spreadsheet/SpreadsheetApp.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fs/AppFolder.h"

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultLimit = std::chrono::minutes(5);
// The filter of the Excel 97-2003 form; the Excel 95 one fails in
// LibreOffice's export.
constexpr const char* kXlsFilter = "xls:MS Excel 97";
// Every legacy workbook is a compound file with this signature.
constexpr char kCompoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and written only with OverrideMutex held.
std::optional<SpreadsheetSetup>& Override() {
  static std::optional<SpreadsheetSetup> setup;
  return setup;
}

// The base folder for the user's state: XDG_STATE_HOME, then HOME, then the password database.
// Relative values are passed over, since they would depend on the current folder. An empty result
// leaves the profile path empty, which makes Start fail.
std::filesystem::path StateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::filesystem::path(home) / ".local" / "state";
}

std::filesystem::path InstalledSoffice() {
  for (const char* candidate : {"/usr/bin/soffice", "/usr/local/bin/soffice", "/usr/lib/libreoffice/program/soffice",
                                "/opt/libreoffice/program/soffice"}) {
    if (::access(candidate, X_OK) == 0) return candidate;
  }
  // Nothing was found; the usual path is returned anyway, and Start tests the file before it is
  // used.
  return "/usr/bin/soffice";
}

// A private folder for one save, removed with everything in it.
class WorkFolder {
 public:
  WorkFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tarvo-export-XXXXXX").string();
    if (error) return;
    // mkdtemp replaces the X's in place and creates the folder for this user alone. On failure the
    // path stays empty, which SaveAs checks and the destructor takes as nothing to remove.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `argv` in a process group of its own with no input or output and
// waits for it at most `limit`. When the program has ended (or the limit is
// reached) whatever is left of its group is killed, then it is reaped. True
// when it ended by itself with exit status 0.
bool RunToEnd(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The client's sockets and files stay the client's.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Signals that this process ignores would stay ignored across exec, so they are put back to
  // their defaults.
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Group 0 makes the child the leader of a new group whose id is its own pid; the kill of -pid
  // below relies on that to reach its helpers too without touching this process.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& a : copies) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  // A real program: its limit is real time. The ended program is not reaped
  // while its group is swept, so the group id cannot have been reused.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;
  for (;;) {
    // Zeroed on each pass because waitid with WNOHANG also returns 0 when nothing has ended; only
    // a filled-in pid tells the two apart. WNOWAIT leaves the ended child unreaped.
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited == 0 && info.si_pid == pid) {
      ended = true;
      break;
    }
    // Reaped elsewhere: neither the group nor the status is ours any more.
    if (waited != 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A run cut off at the limit fails whatever its status says.
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsCompoundFile(const std::string& bytes) {
  // The size less one leaves out the literal's closing NUL, so eight bytes are compared. A shorter
  // text, the empty one included, compares unequal.
  return bytes.compare(0, sizeof kCompoundFileMagic - 1, kCompoundFileMagic) == 0;
}

}  // namespace

SpreadsheetSetup DefaultSpreadsheetSetup() {
  SpreadsheetSetup setup;
  setup.program = InstalledSoffice();
  if (const std::filesystem::path state = StateFolder(); !state.empty()) {
    setup.profile = state / "Tarvo" / "spreadsheet-profile";
  }
  setup.limit = kDefaultLimit;
  return setup;
}

void OverrideSpreadsheetSetup(std::optional<SpreadsheetSetup> setup) {
  std::lock_guard lock(OverrideMutex());
  // Affects only objects constructed afterwards; nullopt brings back the defaults.
  Override() = std::move(setup);
}

SpreadsheetApp::SpreadsheetApp() {
  {
    std::lock_guard lock(OverrideMutex());
    if (Override()) {
      setup_ = *Override();
      return;
    }
  }
  setup_ = DefaultSpreadsheetSetup();
}

SpreadsheetApp::SpreadsheetApp(SpreadsheetSetup setup) : setup_(std::move(setup)) {}

bool SpreadsheetApp::Start() {
  started_ = false;
  if (setup_.program.empty() || !setup_.program.is_absolute() || setup_.profile.empty() ||
      !setup_.profile.is_absolute()) {
    return false;
  }
  struct stat info {};
  // The regular-file test matters because access with X_OK also succeeds for a folder that may be
  // searched.
  if (::stat(setup_.program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(setup_.program.c_str(), X_OK) != 0) {
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(setup_.profile, error);
  if (error || !std::filesystem::is_directory(setup_.profile, error)) return false;
  // Narrows the profile to its owner, also when the folder existed before; if that fails, Start
  // fails.
  std::filesystem::permissions(setup_.profile, std::filesystem::perms::owner_all, error);
  started_ = !error;
  return started_;
}

bool SpreadsheetApp::SaveAs(const std::string& document, const std::filesystem::path& target) const {
  if (!started_ || target.empty()) return false;
  // Lives until SaveAs returns, so each way out below also removes the input, the output and
  // whatever else was left in the folder.
  WorkFolder work;
  if (work.Path().empty()) return false;
  const std::filesystem::path input = work.Path() / "export.fods";
  // The converter names its result after the input with the new extension, so export.fods becomes
  // export.xls in the --outdir folder. The two names must change together.
  const std::filesystem::path output = work.Path() / "export.xls";
  if (!WriteFileAtomically(input, document, 0600)) return false;

  // The separate UserInstallation profile keeps this run apart from a LibreOffice the user has
  // open; with a shared profile the request could be handed to that instance. The program is
  // started without a shell, so paths with blanks need no quoting.
  const std::vector<std::string> argv = {setup_.program.string(),
                                         "-env:UserInstallation=" + FileUrl(setup_.profile),
                                         "--headless",
                                         "--invisible",
                                         "--nologo",
                                         "--nodefault",
                                         "--norestore",
                                         "--nolockcheck",
                                         "--convert-to",
                                         kXlsFilter,
                                         "--outdir",
                                         work.Path().string(),
                                         input.string()};
  if (!RunToEnd(argv, setup_.limit)) return false;

  std::string workbook;
  // An exit status of 0 does not prove that a workbook was written, so the file must exist and
  // carry the signature. The target is not touched before this point, and a failed conversion
  // leaves an earlier file there as it was.
  if (!ReadWholeFile(output, workbook) || !IsCompoundFile(workbook)) return false;
  return WriteFileAtomically(target, workbook, 0644);
}

std::string FileUrl(const std::filesystem::path& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path.string()) {
    // Through unsigned char, as a negative char would give an index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~' || byte == '/') {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0x0F]);
    }
  }
  return url;
}

}  // namespace platform
