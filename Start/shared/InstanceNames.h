#pragma once
// The names of the two single-instance locks: the launcher holds its own for
// its whole run; the client holds its own for its whole run, and the
// launcher only tests it.
inline constexpr const char* kLauncherInstanceMutex =
    "0x18d9f0b7, 0x85ae, 0x4597, 0xa5, 0x96, 0x4e, 0x76, 0x40, 0x98, 0xd9, 0xb7";
inline constexpr const char* kClientInstanceMutex =
    "0xbd38f4c9, 0x6391, 0x491b, 0xbc, 0xf3, 0x67, 0xcd, 0x8f, 0x4a, 0x89, 0xfc";
