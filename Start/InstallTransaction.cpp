#include "InstallTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "GzipFile.h"
#include "UpdateStepHook.h"
#include "platform/fs/AppFolder.h"
#include "platform/version/VersionNote.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBackup = ".bk";
constexpr const char* kUnpacked = ".uc";

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool Exists(const fs::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0;
}

bool Rename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// One line per file: name, version of its new copy, whether an old one existed.
struct JournalLine {
  std::string name;
  std::string version;
  bool hadOldFile = false;
};

std::string JournalBytes(const std::vector<JournalLine>& lines) {
  std::string bytes;
  for (const JournalLine& line : lines) {
    bytes += line.name + "\t" + line.version + "\t" + (line.hadOldFile ? "1" : "0") + "\n";
  }
  return bytes;
}

// Lines naming anything but `names` make the whole journal void: no path is
// ever taken from a file.
std::vector<JournalLine> ParseJournal(const std::string& bytes, const std::vector<std::string>& names) {
  std::vector<JournalLine> lines;
  std::istringstream in(bytes);
  std::string text;
  while (std::getline(in, text)) {
    JournalLine line;
    std::istringstream fields(text);
    std::string flag;
    if (!std::getline(fields, line.name, '\t') || !std::getline(fields, line.version, '\t') ||
        !std::getline(fields, flag) || std::find(names.begin(), names.end(), line.name) == names.end()) {
      return {};
    }
    line.hadOldFile = flag == "1";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

InstallTransaction::InstallTransaction(fs::path folder, UpdateStepHook* hook)
    : m_folder(std::move(folder)), m_hook(hook) {}

InstallTransaction::~InstallTransaction() {
  if (m_committed) return;
  std::error_code ec;
  for (const Entry& entry : m_entries) {
    if (!entry.swapped) fs::remove(Path(entry.name, kUnpacked), ec);
  }
}

bool InstallTransaction::Step(const std::string& step) const { return m_hook == nullptr || m_hook->BeforeStep(step); }

fs::path InstallTransaction::Path(const std::string& name, const char* suffix) const {
  return m_folder / (name + suffix);
}

bool InstallTransaction::UnpackGz(const std::string& name, const std::string& expectedVersion) {
  const fs::path unpacked = Path(name, kUnpacked);
  std::error_code ec;
  if (!Step("unpack:" + name) || !UnGzipFile(unpacked, Path(name, ".gz"))) return false;
  fs::remove(Path(name, ".gz"), ec);
  const std::string version = platform::FileVersionText(unpacked);
  struct stat old {};
  const bool hadOldFile = ::stat(Path(name).c_str(), &old) == 0;
  const mode_t mode = hadOldFile ? (old.st_mode & 07777) : 0755;
  if (version.empty() || (!expectedVersion.empty() && version != expectedVersion) ||
      ::chmod(unpacked.c_str(), mode) != 0) {
    fs::remove(unpacked, ec);
    return false;
  }
  m_entries.push_back(Entry{name, version, hadOldFile, false});
  return true;
}

bool InstallTransaction::BackupFile(Entry& entry) {
  if (!Step("backup:" + entry.name)) return false;
  // No old file needs no backup; the journal remembers there was none.
  if (!entry.hadOldFile) return true;
  return Rename(Path(entry.name), Path(entry.name, kBackup));
}

bool InstallTransaction::ReplaceFromUc(Entry& entry) {
  if (!Step("replace:" + entry.name) || !Rename(Path(entry.name, kUnpacked), Path(entry.name))) return false;
  entry.swapped = true;
  return true;
}

bool InstallTransaction::Commit() {
  if (m_entries.empty()) return true;
  std::vector<JournalLine> lines;
  for (const Entry& entry : m_entries) lines.push_back({entry.name, entry.version, entry.hadOldFile});
  if (!Step("journal") || !platform::WriteFileAtomically(m_folder / kJournalFile, JournalBytes(lines), 0600)) {
    return false;
  }
  bool ok = true;
  for (Entry& entry : m_entries) {
    ok = BackupFile(entry) && ReplaceFromUc(entry);
    if (!ok) break;
  }
  SyncFolder(m_folder);
  // The files in place must be the ones that were checked.
  for (const Entry& entry : m_entries) ok = ok && platform::FileVersionText(Path(entry.name)) == entry.version;
  if (!ok || !Step("commit") || ::unlink((m_folder / kJournalFile).c_str()) != 0) {
    RollBack();
    return false;
  }
  SyncFolder(m_folder);
  m_committed = true;
  std::error_code ec;
  for (const Entry& entry : m_entries) {
    if (Step("drop-backup:" + entry.name)) fs::remove(Path(entry.name, kBackup), ec);
  }
  SyncFolder(m_folder);
  return true;
}

bool InstallTransaction::RollBack() {
  bool ok = true;
  std::error_code ec;
  for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
    const fs::path file = Path(entry->name);
    const fs::path backup = Path(entry->name, kBackup);
    if (Exists(backup)) {
      ok = Rename(backup, file) && ok;
    } else if (!entry->hadOldFile && entry->swapped) {
      ok = fs::remove(file, ec) && ok;
    }
    if (!entry->swapped) fs::remove(Path(entry->name, kUnpacked), ec);
    entry->swapped = false;
  }
  SyncFolder(m_folder);
  if (ok) {
    ::unlink((m_folder / kJournalFile).c_str());
    SyncFolder(m_folder);
  }
  return ok;
}

void InstallTransaction::Recover(const fs::path& folder, const std::vector<std::string>& names) {
  std::error_code ec;
  std::string bytes;
  if (platform::ReadWholeFile(folder / kJournalFile, bytes)) {
    const std::vector<JournalLine> lines = ParseJournal(bytes, names);
    bool allInPlace = !lines.empty();
    for (const JournalLine& line : lines) {
      allInPlace = allInPlace && platform::FileVersionText(folder / line.name) == line.version;
    }
    bool ok = true;
    if (!allInPlace) {
      for (const JournalLine& line : lines) {
        const fs::path file = folder / line.name;
        const fs::path backup = folder / (line.name + kBackup);
        if (Exists(backup)) {
          ok = Rename(backup, file) && ok;
        } else if (!line.hadOldFile) {
          fs::remove(file, ec);
        }
      }
      SyncFolder(folder);
    }
    // Cut off after every new file was in place: only the commit was missing.
    if (ok) {
      ::unlink((folder / kJournalFile).c_str());
      SyncFolder(folder);
    }
  }
  for (const std::string& name : names) {
    const fs::path file = folder / name;
    const fs::path backup = folder / (name + kBackup);
    if (platform::FileVersionText(file).empty() && !platform::FileVersionText(backup).empty() &&
        Rename(backup, file)) {
      SyncFolder(folder);
    }
  }
}
