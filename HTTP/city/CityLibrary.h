#pragma once
// Load and unload of the card layer: the application folder, the current
// card object, the front-end connection and the background threads.
#include <string>

#include "protocol/ProtocolSettings.h"

// The folder of the running program, where "RESULT" and "log/" live; empty
// when it cannot be resolved (the record files are then never written).
extern SharedText g_strAppDir;
std::string GetAppDir();
void InitAppDir();

// At load: the application folder, a plain current card object, the
// front-end time-out of 20 seconds, a log counter of 0, and the card-system
// code source of the server error texts.
void LibraryInit();
// At unload: stops and joins the background threads (a wait or an exchange
// under way ends at once), closes the connection and releases the current
// card object. Safe to call twice.
void LibraryExit();

// The library's load and unload as the exports see them. The first call runs
// LibraryInit (unless it already ran) and arranges LibraryExit for the
// unload: at process exit or when the library is unloaded, before any state
// of the library that the background threads use is destroyed. Later calls
// do nothing, also after the unload. Every export calls it first, so the
// state is built after every static of the library and the platform layer,
// whatever order their initialisers ran in. Any thread may call it.
void EnsureLibraryLoaded();
