#include "platform/pcsc/PcscReaderList.h"

#include <PCSC/winscard.h>

#include <mutex>

namespace platform::pcsc {
namespace {

// The kept context; every use holds the mutex.
std::mutex g_mutex;
SCARDCONTEXT g_context = 0;
bool g_kept = false;

LONG Establish() {
  SCARDCONTEXT context = 0;
  const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
  if (rv != SCARD_S_SUCCESS) return rv;
  g_context = context;
  g_kept = true;
  return rv;
}

void Drop() {
  if (!g_kept) return;
  SCardReleaseContext(g_context);
  g_kept = false;
  g_context = 0;
}

// The reader names as the service gives them: names ended by NUL, the list
// by an empty name.
LONG List(std::string& names) {
  names.clear();
  LPSTR readers = nullptr;
  DWORD length = SCARD_AUTOALLOCATE;
  const LONG rv = SCardListReaders(g_context, nullptr, reinterpret_cast<LPSTR>(&readers), &length);
  if (rv != SCARD_S_SUCCESS) return rv;
  names.assign(readers, length);
  SCardFreeMemory(g_context, readers);
  return rv;
}

// The service answered, with readers or without.
bool Answered(LONG rv) { return rv == SCARD_S_SUCCESS || rv == SCARD_E_NO_READERS_AVAILABLE; }

}  // namespace

int32_t ListReaders(std::vector<std::string>& names) {
  names.clear();
  std::string buffer;
  LONG rv;
  {
    std::lock_guard lock(g_mutex);
    for (;;) {
      const bool fresh = !g_kept;
      if (fresh && (rv = Establish()) != SCARD_S_SUCCESS) return static_cast<int32_t>(rv);
      rv = List(buffer);
      if (Answered(rv)) break;
      // A kept context whose service is gone: once more on a fresh one.
      Drop();
      if (fresh) return static_cast<int32_t>(rv);
    }
  }
  if (rv != SCARD_S_SUCCESS) return static_cast<int32_t>(rv);
  std::size_t start = 0;
  while (start < buffer.size()) {
    const std::size_t end = buffer.find('\0', start);
    const std::size_t stop = end == std::string::npos ? buffer.size() : end;
    if (stop == start) break;
    names.push_back(buffer.substr(start, stop - start));
    start = stop + 1;
  }
  return 0;
}

bool ContextAvailable() {
  std::lock_guard lock(g_mutex);
  if (g_kept) {
    std::string unused;
    if (Answered(List(unused))) return true;
    Drop();
  }
  return Establish() == SCARD_S_SUCCESS;
}

}  // namespace platform::pcsc
