#pragma once
// The SHA-256 of a file, in lower-case hex.
#include <filesystem>
#include <optional>
#include <string>

// nullopt when the file cannot be read.
std::optional<std::string> Sha256File(const std::filesystem::path& file);
