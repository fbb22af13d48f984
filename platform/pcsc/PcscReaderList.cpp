#include "platform/pcsc/PcscReaderList.h"

#include <PCSC/winscard.h>

namespace platform::pcsc {

int32_t ListReaders(std::vector<std::string>& names) {
  names.clear();
  SCARDCONTEXT context = 0;
  LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
  if (rv != SCARD_S_SUCCESS) return static_cast<int32_t>(rv);
  DWORD length = 0;
  rv = SCardListReaders(context, nullptr, nullptr, &length);
  std::string buffer;
  if (rv == SCARD_S_SUCCESS) {
    buffer.resize(length);
    rv = SCardListReaders(context, nullptr, buffer.data(), &length);
  }
  SCardReleaseContext(context);
  if (rv != SCARD_S_SUCCESS) return static_cast<int32_t>(rv);
  // A multi-string: names ended by NUL, the list by an empty name.
  buffer.resize(length);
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
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
  SCardReleaseContext(context);
  return true;
}

}  // namespace platform::pcsc
