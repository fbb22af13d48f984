#pragma once
// The file version of our programs and libraries: a note stamped into the
// ELF file at build time (TARVO_VERSION_NOTE in one source of the file) and
// read back by parsing the file, never by loading it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The note as it lies in the section: the ELF note header, the owner name
// "Tarvo" padded to 8 bytes, then the four 16-bit parts of the version.
struct VersionNoteRecord {
  std::uint32_t namesz;
  std::uint32_t descsz;
  std::uint32_t type;
  char name[8];
  std::uint16_t parts[4];
};

inline constexpr const char* kVersionNoteSection = ".note.tarvo.version";

// The four parts of the note in `file`; nullopt when the file cannot be read,
// is not a 64-bit ELF file or holds no such note.
std::optional<std::array<std::uint16_t, 4>> ReadVersionNote(const std::filesystem::path& file);

// "%d.%d.%d.%d" of the note in `file`, or "" without one.
std::string FileVersionText(const std::filesystem::path& file);

}  // namespace platform

// Stamps the file this source is linked into with version a.b.c.d.
#define TARVO_VERSION_NOTE(a, b, c, d)                                                                \
  [[gnu::used, gnu::section(".note.tarvo.version"), gnu::aligned(4)]] static const ::platform::VersionNoteRecord \
      tarvo_version_note = {6, 8, 1, {'T', 'a', 'r', 'v', 'o', 0, 0, 0}, {a, b, c, d}}
