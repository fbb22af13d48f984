/*
 * Swaps a set of files by renames inside one folder, with a journal on disk marking that a swap is
 * under way. UnpackGz collects the accepted files in m_entries, Commit moves them into place, and
 * RollBack undoes a failed Commit from the same entries. Recover does that job in a later run,
 * with only the journal and the backups to go by. All UnpackGz calls therefore come before Commit,
 * and Recover must run before anything deletes the backups.
 */
#include "InstallTransaction.h"

#include <algorithm>
#include <sstream>

#include "UpdateStepHook.h"
#include "platform/fs/AppFolder.h"
#include "platform/version/VersionNote.h"

namespace fs = std::filesystem;

namespace {

// CAutoUpdater spells these suffixes out again when it restores and cleans up, so a change here
// has to be made there too.
constexpr const char* kBackup = ".bk";
constexpr const char* kUnpacked = ".uc";

using platform::SyncFolder;

bool Exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

// Replaces `to` atomically.
bool Rename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

// A file that is already missing counts as removed: fs::remove reports no error for it.
bool Remove(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  return !ec;
}

// One line per file: name, version of its new copy, whether an old one existed.
struct JournalLine {
  std::string name;
  std::string version;
  bool hadOldFile = false;
};

// Nothing is escaped, so a name or version must hold no tab or line feed.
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
    // A line cut off before its flag fails here as well and voids the journal.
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

bool InstallTransaction::UnpackGz(const std::string& name, const PackageExpectation& expected) {
  const fs::path unpacked = Path(name, kUnpacked);
  std::string version;
  std::error_code ec;
  const bool accepted = Step("unpack:" + name) && CheckUpdatePackage(Path(name, ".gz"), unpacked, expected,
                                                                     &version) == PackageVerdict::Accepted;
  fs::remove(Path(name, ".gz"), ec);
  if (!accepted) return false;
  const fs::file_status old = fs::status(Path(name), ec);
  const bool hadOldFile = fs::exists(old);
  fs::permissions(unpacked, hadOldFile ? old.permissions() : fs::perms(0755), ec);
  // permissions sets or clears ec itself, so an error that status left for a missing old file does
  // not count here.
  if (ec) {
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
  // The journal must be written before the first rename, or a run cut off between renames would
  // leave no record to undo. If writing it fails nothing has moved yet, so the destructor's
  // removal of the ".uc" files is enough.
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
  // Removing the journal is the commit point, which is why it is tried last: up to here the
  // backups still exist and RollBack can use them.
  if (!ok || !Step("commit") || !Remove(m_folder / kJournalFile)) {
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
    // Example with two files where the second replace fails: the second has a backup, which is
    // renamed back, and its ".uc" is deleted; the first was swapped, so its backup is renamed over
    // the new file. An old file that was never moved has no backup and is left alone.
    if (Exists(backup)) {
      ok = Rename(backup, file) && ok;
    } else if (!entry->hadOldFile && entry->swapped) {
      ok = Remove(file) && ok;
    }
    if (!entry->swapped) fs::remove(Path(entry->name, kUnpacked), ec);
    entry->swapped = false;
  }
  SyncFolder(m_folder);
  if (ok) {
    Remove(m_folder / kJournalFile);
    SyncFolder(m_folder);
  }
  return ok;
}

void InstallTransaction::Recover(const fs::path& folder, const std::vector<std::string>& names) {
  std::error_code ec;
  std::string bytes;
  if (platform::ReadWholeFile(folder / kJournalFile, bytes)) {
    const std::vector<JournalLine> lines = ParseJournal(bytes, names);
    // An empty or void journal yields no lines: nothing is undone from it, ok stays true and it is
    // removed, leaving only the version check at the end to restore a backup.
    bool allInPlace = !lines.empty();
    for (const JournalLine& line : lines) {
      allInPlace = allInPlace && platform::FileVersionText(folder / line.name) == line.version;
    }
    bool ok = true;
    if (!allInPlace) {
      for (const JournalLine& line : lines) {
        const fs::path file = folder / line.name;
        const fs::path backup = folder / (line.name + kBackup);
        // With an old file recorded but no backup, that file was never moved or is already back,
        // so it stays. This lets a recovery that was itself cut off run again from the same
        // journal.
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
      Remove(folder / kJournalFile);
      SyncFolder(folder);
    }
  }
  for (const std::string& name : names) {
    const fs::path file = folder / name;
    const fs::path backup = folder / (name + kBackup);
    // Runs with or without a journal. The backup must carry a version itself, so one unusable file
    // never replaces another.
    if (platform::FileVersionText(file).empty() && !platform::FileVersionText(backup).empty() &&
        Rename(backup, file)) {
      SyncFolder(folder);
    }
  }
}
