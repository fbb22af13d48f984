#pragma once
// Binding the functions of a library opened with dlopen.
#include <dlfcn.h>

namespace platform {

// Points `function` at the symbol `name` of `library`; false when it has none.
template <class Function>
bool BindSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace platform
