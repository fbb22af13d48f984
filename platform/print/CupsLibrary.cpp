#include "platform/print/CupsLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {
namespace {

template <class Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

bool Load(CupsLibrary& cups) {
  void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  const bool bound =
      Bind(library, "cupsGetOption", cups.getOption) && Bind(library, "cupsCreateJob", cups.createJob) &&
      Bind(library, "cupsStartDocument", cups.startDocument) &&
      Bind(library, "cupsWriteRequestData", cups.writeRequestData) &&
      Bind(library, "cupsFinishDocument", cups.finishDocument) && Bind(library, "cupsCancelJob2", cups.cancelJob2) &&
      Bind(library, "cupsGetNamedDest", cups.getNamedDest) && Bind(library, "cupsFreeDests", cups.freeDests) &&
      Bind(library, "cupsServer", cups.server) && Bind(library, "cupsEncryption", cups.encryption) &&
      Bind(library, "ippPort", cups.ippPort) && Bind(library, "httpConnect2", cups.httpConnect2) &&
      Bind(library, "httpClose", cups.httpClose);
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
