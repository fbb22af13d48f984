/*
 * Keeps one result record in an enciphered file, or in memory when that save fails, and sends it
 * to the front-end. SendPendingResult loads a record, sends it and forgets it; the lock is
 * released between these steps, so a newer record can arrive during the sending. For that reason
 * the loaded record carries what is needed to recognise it again: its text when it came from
 * memory, the enciphered bytes when it came from the file.
 */
#include "city/ResultRecord.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "city/CityLibrary.h"
#include "city/SocketComm.h"
#include "platform/fs/AppFolder.h"
#include "terminal/RecordCipher.h"

namespace {

std::mutex g_resultMutex;
// The newest record when its save failed.
std::optional<std::string> g_unsaved;

std::filesystem::path ResultPath() {
  const std::string dir = GetAppDir();
  return dir.empty() ? std::filesystem::path() : std::filesystem::path(dir) / "RESULT";
}

// Caller holds g_resultMutex.
bool WriteRecord(const std::string& text) {
  const std::filesystem::path path = ResultPath();
  if (path.empty()) return false;
  std::string cipher;
  try {
    cipher = EncryptRecord(text);
  } catch (const std::exception&) {
    return false;
  }
  return platform::WriteFileAtomically(path, cipher, 0600);
}

}  // namespace

void SaveResultFile(const std::string& text) {
  std::lock_guard lock(g_resultMutex);
  if (WriteRecord(text))
    g_unsaved.reset();
  else
    g_unsaved = text;
}

PendingResult LoadPendingResult() {
  std::lock_guard lock(g_resultMutex);
  if (g_unsaved) {
    // The save is tried again first; on success the record is read back from the file below, so it
    // can later be matched by its file bytes.
    if (!WriteRecord(*g_unsaved)) return {*g_unsaved, {}, true};
    g_unsaved.reset();
  }
  const std::filesystem::path path = ResultPath();
  PendingResult pending;
  if (path.empty() || !platform::ReadWholeFile(path, pending.fileBytes) || pending.fileBytes.empty()) return {};
  try {
    pending.text = DecryptRecord(pending.fileBytes);
  } catch (const std::exception&) {
    return {};
  }
  if (pending.text.empty()) return {};
  return pending;
}

std::string LoadResultFile() { return LoadPendingResult().text; }

void ForgetResult(const PendingResult& sent) {
  std::lock_guard lock(g_resultMutex);
  const std::filesystem::path path = ResultPath();
  std::error_code ec;
  if (sent.fromMemory) {
    // While a record waits in memory the file holds only an older one.
    if (g_unsaved && *g_unsaved == sent.text) {
      g_unsaved.reset();
      if (!path.empty()) std::filesystem::remove(path, ec);
    }
    return;
  }
  if (g_unsaved || path.empty()) return;
  std::string current;
  // Only a file that still holds the very bytes that were loaded is removed; a different record
  // saved during the sending stays pending.
  if (platform::ReadWholeFile(path, current) && current == sent.fileBytes) std::filesystem::remove(path, ec);
}

bool SendReport(const std::string& text, bool quick) {
  std::string head;
  std::string rest;
  const int code = SocketExchange(text, head, rest, quick);
  return code == 0 || code == kHeadOnly;
}

bool SendPendingResult(bool quick) {
  const PendingResult pending = LoadPendingResult();
  if (!pending.text.empty()) {
    if (!SendReport(pending.text, quick)) return false;
    ForgetResult(pending);
  }
  CloseServerSocket();
  return true;
}
