#pragma once
// The control's result file "ComResult": one enciphered record, the framed
// result message of the last CPU or M1 trade, kept until the card server has
// taken it. It lives in the card manager's root folder (a private state
// folder of the user, never a shared one).
//
// A record is written to a temporary file, flushed and renamed over the old
// one, so a crash leaves the old record or the new one whole, never none. A
// record whose file cannot be written stays in memory and is delivered from
// there; the older record of the file, which it replaces, is removed.
//
// The result lock serialises reading, sending and deleting between the page's
// flush and the resend thread; the trade mark, set and read under it, tells
// the resend thread that the stored record belongs to a trade still running.
// Other processes of the user share the folder: the ownership lock
// ("ComResult.lock" beside the file, flock) gives the record to one process
// at a time, for each delivery and for the span of a trade; the kernel lets
// it go when its holder dies. Only another holder makes it busy; an
// ownership lock that cannot be opened or locked is a fault of the store.
//
// Every member may be called from any thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/lock/ProcessFileLock.h"

namespace ambrix {

class ResultStore {
 public:
  ResultStore() = default;
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // The folder as the card manager's root text (ending in "/"); "" when
  // there is none: nothing is then read or written.
  void SetRoot(std::string root);
  // The file's path; empty without a root.
  std::filesystem::path File() const;

  // Replaces the record. True when it is on disk; false when it is kept in
  // memory only (no root, no key, or the write failed).
  bool Write(const std::string& record);
  // The record: the one kept in memory, else the file's deciphered. "" when
  // there is none or the file cannot be deciphered (the file then stays).
  std::string Read() const;
  // Removes the record from memory and disk; a missing file is no error.
  void Delete();
  // True when the folder takes a new file: a probe under a unique name is
  // created and removed. A folder that does not is logged with its cause.
  bool CanWrite() const;

  // The ownership lock of the folder; null without a root (nothing on disk
  // to share).
  std::shared_ptr<platform::ProcessFileLock> Ownership() const;

  std::mutex& ResultLock() { return m_resultLock; }
  // The trade mark; the caller holds ResultLock.
  void SetTradeRunning(bool running) { m_tradeRunning = running; }
  bool TradeRunning() const { return m_tradeRunning; }

 private:
  mutable std::mutex m_mutex;  // m_root, m_unsaved and the file
  std::string m_root;
  std::shared_ptr<platform::ProcessFileLock> m_ownership;
  std::optional<std::string> m_unsaved;
  std::mutex m_resultLock;
  bool m_tradeRunning = false;
};

}  // namespace ambrix
