#pragma once
// Reader listing and the context check, each with a context of its own.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::pcsc {

// Clears `names` and fills it with the readers the service knows, in its
// order. Returns 0, the error of the context, or the error of the listing
// (kNoReadersAvailable when there is no reader at all).
int32_t ListReaders(std::vector<std::string>& names);

// True when a context of system scope can be established (it is released
// at once).
bool ContextAvailable();

}  // namespace platform::pcsc
