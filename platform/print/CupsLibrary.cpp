#include "platform/print/CupsLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/process/LibrarySymbol.h"

namespace platform {
namespace {

bool Load(CupsLibrary& cups) {
  void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const bool bound =
      BindSymbol(library, "cupsGetOption", cups.getOption) && BindSymbol(library, "cupsCreateJob", cups.createJob) &&
      BindSymbol(library, "cupsStartDocument", cups.startDocument) &&
      BindSymbol(library, "cupsWriteRequestData", cups.writeRequestData) &&
      BindSymbol(library, "cupsFinishDocument", cups.finishDocument) &&
      BindSymbol(library, "cupsCancelJob2", cups.cancelJob2) &&
      BindSymbol(library, "cupsGetNamedDest", cups.getNamedDest) &&
      BindSymbol(library, "cupsFreeDests", cups.freeDests) && BindSymbol(library, "cupsServer", cups.server) &&
      BindSymbol(library, "cupsEncryption", cups.encryption) && BindSymbol(library, "ippPort", cups.ippPort) &&
      BindSymbol(library, "httpConnect2", cups.httpConnect2) && BindSymbol(library, "httpClose", cups.httpClose);
  if (!bound) {
    ::dlclose(library);
    return false;
  }
  return true;  // kept for the life of the process
}

}  // namespace

const CupsLibrary* Cups() {
  static CupsLibrary cups;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = Load(cups); });
  return loaded ? &cups : nullptr;
}

}  // namespace platform
