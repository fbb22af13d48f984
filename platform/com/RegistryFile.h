#pragma once
// One hive of the class registry on disk. Readers take no lock: a write
// replaces the whole file by renaming a complete new one over it, so a
// reader sees the old or the new hive. Writers serialise on the lock file
// beside it ("<file>.lock", flock), reading, changing and writing the hive
// while they hold it.
#include <filesystem>
#include <functional>

#include "platform/com/HResult.h"
#include "platform/com/RegistryTree.h"

namespace platform::com {

class RegistryFile {
 public:
  explicit RegistryFile(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the hive; a missing file is an empty hive. REGDB_E_READREGDB when
  // it cannot be read or is malformed (a key path deeper than
  // RegistryTree::kMaxDepth keys included).
  HRESULT Load(RegistryTree& tree) const;

  // Runs `change` on the current hive under the lock and, when it succeeds
  // and changed something, writes the result (creating the folder as
  // needed). The lock is waited for while another writer has it; a lock
  // file that cannot be used (logged) is a write failure at once. Returns
  // the failure of `change`, REGDB_E_READREGDB (the hive is left as it is),
  // E_ACCESSDENIED (no right to write here: permission, a read-only file
  // system) or REGDB_E_WRITEREGDB.
  HRESULT Edit(const std::function<HRESULT(RegistryTree&)>& change);

  const std::filesystem::path& Path() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace platform::com
