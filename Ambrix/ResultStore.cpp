/*
 * Keeps a single result record, enciphered in a file or, when that fails, in clear in memory.
 * Write decides which of the two holds it, Read prefers the copy in memory, and Delete clears
 * both. m_mutex is not recursive, so methods that need the path call File before they lock.
 */
#include "Ambrix/ResultStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Ambrix/ResultCipher.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/log/FaultLog.h"

namespace ambrix {
namespace {

constexpr const char* kFileName = "ComResult";
constexpr const char* kLockName = "ComResult.lock";

}  // namespace

void ResultStore::SetRoot(std::string root) {
  std::lock_guard lock(m_mutex);
  m_root = std::move(root);
  // The names are appended as plain text, so the root must end in "/". A new root brings a new
  // lock object; holders of the earlier one keep it alive through their shared_ptr.
  m_ownership = m_root.empty() ? nullptr : std::make_shared<platform::ProcessFileLock>(m_root + kLockName);
}

std::shared_ptr<platform::ProcessFileLock> ResultStore::Ownership() const {
  std::lock_guard lock(m_mutex);
  return m_ownership;
}

std::filesystem::path ResultStore::File() const {
  std::lock_guard lock(m_mutex);
  return m_root.empty() ? std::filesystem::path() : std::filesystem::path(m_root + kFileName);
}

bool ResultStore::Write(const std::string& record) {
  const std::filesystem::path file = File();
  const std::optional<std::string> cipher = EncryptResult(record);
  std::lock_guard lock(m_mutex);
  if (!file.empty() && cipher) {
    platform::ReplacingFile out(file, 0600);
    if (out.Open() && out.Write(*cipher) && out.Commit()) {
      // Read looks at m_unsaved first, so an older record left there would hide the one just
      // written.
      m_unsaved.reset();
      return true;
    }
  }
  // The file would deliver an older record of this trade: only the new one counts.
  m_unsaved = record;
  // The error_code overload does not throw, so a file that is missing or cannot be removed still
  // leads to the normal return.
  std::error_code error;
  if (!file.empty()) std::filesystem::remove(file, error);
  return false;
}

std::string ResultStore::Read() const {
  const std::filesystem::path file = File();
  std::lock_guard lock(m_mutex);
  if (m_unsaved) return *m_unsaved;
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecryptResult(bytes).value_or(std::string());
}

void ResultStore::Delete() {
  const std::filesystem::path file = File();
  std::lock_guard lock(m_mutex);
  m_unsaved.reset();
  std::error_code error;
  if (!file.empty()) std::filesystem::remove(file, error);
}

bool ResultStore::CanWrite() const {
  const std::filesystem::path file = File();
  if (file.empty()) return false;
  std::string probe = file.string() + ".probe-XXXXXX";
  // mkostemp replaces the X characters inside probe itself, so the unlink below uses the name that
  // was really created.
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    platform::LogSystemFault("result folder", file.parent_path(), "create", errno);
    return false;
  }
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) {
    platform::LogSystemFault("result folder", file.parent_path(), "remove", errno);
    return false;
  }
  return true;
}

}  // namespace ambrix
