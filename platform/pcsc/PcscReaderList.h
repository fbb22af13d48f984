#pragma once
// Reader listing and the context check, on a context kept for them: a new
// context costs the service a thread of its own and three round trips, a
// listing on a kept one a single round trip. When the kept context fails
// (the service went away or was restarted) one fresh context is tried, so
// the answers are those of a context made for each call.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::pcsc {

// Clears `names` and fills it with the readers the service knows, in its
// order. Returns 0, the error of the context, or the error of the listing
// (kNoReadersAvailable when there is no reader at all).
int32_t ListReaders(std::vector<std::string>& names);

// True when a context of system scope can be had: the kept one answers, or
// a fresh one can be established.
bool ContextAvailable();

}  // namespace platform::pcsc
