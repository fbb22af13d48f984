#pragma once
// The application folder: the folder of the running program. Settings files,
// "RESULT", "log/" and the downloaded programs live there.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The folder of /proc/self/exe, or the folder a test set with
// OverrideApplicationFolder. Throws std::runtime_error when it cannot be
// resolved; it is never empty and never "/" by default.
std::filesystem::path ApplicationFolder();

// For tests that run the product in a folder of their own; an empty path
// restores the program's folder.
void OverrideApplicationFolder(const std::filesystem::path& folder);

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and
// renames it over `target`, so a crash leaves either the old or the new file.
// `mode` is the permission of the new file. Returns false on any failure and
// leaves `target` untouched.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, unsigned mode = 0644);

// Flushes `folder`'s entries to disk, so that renames and removals made in
// it survive a crash. Failures are ignored (there is nothing left to undo).
void SyncFolder(const std::filesystem::path& folder);

// Reads a whole file as bytes; returns false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes);

}  // namespace platform
