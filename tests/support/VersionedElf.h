#pragma once
// Program files with a chosen version note, for the update tests: a small
// ELF file made from scratch (not runnable), or a runnable program whose
// note is rewritten.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

using FileVersion = std::array<std::uint16_t, 4>;

// A 64-bit ELF file holding only the section headers, a string table and
// the version note; padded with `filler` bytes up to `size` when that is
// larger.
std::string MakeVersionedElf(const FileVersion& version, std::size_t size = 0, char filler = 'P');

// `elf` with the four parts of its version note replaced. Throws
// std::runtime_error when it has no note.
std::string Restamp(std::string elf, const FileVersion& version);

}  // namespace testing_support
