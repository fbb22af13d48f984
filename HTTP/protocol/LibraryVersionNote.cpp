// The library's file version, read by the client for its version line.
#include "platform/version/VersionNote.h"

TARVO_VERSION_NOTE(1, 0, 0, 1);
