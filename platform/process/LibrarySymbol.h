#pragma once
// Libraries opened with dlopen when first needed, and their functions.
#include <dlfcn.h>

#include <mutex>

namespace platform {

// Points `function` at the symbol `name` of `library`; false when it has none.
template <class Function>
bool BindSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// The library `soname` with `bind(handle, functions)` filling `functions`
// from it, opened once for the process by whichever thread asks first;
// nullptr when it cannot be opened or bound. A bound library stays loaded
// for the life of the process: unloading is never safe while other code may
// still call it.
template <class Functions>
const Functions* LoadLibraryOnce(const char* soname, bool (*bind)(void*, Functions&)) {
  static Functions functions;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [soname, bind] {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    loaded = bind(library, functions);
    if (!loaded) ::dlclose(library);
  });
  return loaded ? &functions : nullptr;
}

}  // namespace platform
