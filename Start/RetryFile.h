#pragma once
// The update-attempt counter "retry.xml" beside the programs: one top-level
// element `retry` holding a decimal count, read by the client at start-up.
#include <filesystem>
#include <string>

inline constexpr const char* kRetryFile = "retry.xml";
// The count written has at most two digits.
inline constexpr int kMaxRetry = 99;

// The leading decimal value of `retry`'s text, clamped to 0..kMaxRetry; 0
// when the file is missing, does not parse or has no such element.
int ReadRetryFile(const std::filesystem::path& file);

// The file's bytes as the XML library writes them by default: the
// declaration, a line feed, the element on one line, a line feed. The count
// is clamped to 0..kMaxRetry.
std::string RetryFileBytes(int count);

// Writes the file through a temporary file renamed over the old one, so a
// crash never leaves a torn counter. False when it could not be written.
bool WriteRetryFile(const std::filesystem::path& file, int count);
