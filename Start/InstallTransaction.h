#pragma once
// Puts the new client program and library in place all or nothing. Each new
// file is first unpacked beside the old one as name + ".uc" and checked;
// then a journal is written, each old file is renamed to name + ".bk" and
// its new one renamed into place, every installed file is checked again, and
// removing the journal commits the update; the backups go last. Before the
// commit any failure puts every file back; a run cut off at any point is
// finished or undone by Recover at the next start. Every rename is made
// durable by syncing the folder.
#include <filesystem>
#include <string>
#include <vector>

#include "Start/shared/UpdatePackage.h"

class UpdateStepHook;

inline constexpr const char* kJournalFile = "update.journal";

class InstallTransaction {
 public:
  // `hook` may be null; it must outlive the object.
  InstallTransaction(std::filesystem::path folder, UpdateStepHook* hook);
  // Removes the unpacked files of a transaction that never committed.
  ~InstallTransaction();
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  // Checks name + ".gz" against `expected`, unpacks it into name + ".uc"
  // and removes the ".gz" (CheckUpdatePackage); the new file gets the old
  // file's permissions, 0755 without an old file. False when anything fails;
  // nothing is then left of it.
  bool UnpackGz(const std::string& name, const PackageExpectation& expected);

  // Puts every unpacked file in place, in the order they were unpacked.
  // False when any step fails: the folder is then as it was before (unless
  // putting it back failed too, which Recover at the next start finishes).
  bool Commit();

  // At start, before leftovers are cleaned: undoes a transaction cut off
  // before its commit (or completes one whose every new file was already in
  // place), then restores the backup of each of `names` that has no version
  // while its backup has one.
  static void Recover(const std::filesystem::path& folder, const std::vector<std::string>& names);

 private:
  struct Entry {
    std::string name;
    std::string version;  // of the unpacked file
    bool hadOldFile = false;
    bool swapped = false;
  };

  bool Step(const std::string& step) const;
  std::filesystem::path Path(const std::string& name, const char* suffix = "") const;
  bool BackupFile(Entry& entry);
  bool ReplaceFromUc(Entry& entry);
  // Puts the old files back; false when a rename failed (the journal stays).
  bool RollBack();

  std::filesystem::path m_folder;
  UpdateStepHook* m_hook;
  std::vector<Entry> m_entries;
  bool m_committed = false;
};
