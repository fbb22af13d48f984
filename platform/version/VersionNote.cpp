/*
 * Finds the version note by walking the ELF section headers: file header, section table, section
 * name table, then the section with the note's name. Each step uses offsets and sizes from the one
 * before, and a short read ends the search with nullopt.
 */
#include "platform/version/VersionNote.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace platform {

namespace {

bool ReadAt(std::ifstream& in, std::uint64_t offset, void* data, std::size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

}  // namespace

std::optional<std::array<std::uint16_t, 4>> ReadVersionNote(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  Elf64_Ehdr header{};
  if (!ReadAt(in, 0, &header, sizeof header)) return std::nullopt;
  // The name table's index must lie within the section table, because it is used as a subscript
  // below; a file without sections fails here too.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return std::nullopt;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // Bounds the allocation, as the size comes from the file: at most 1 MiB.
  if (names.sh_size > (1u << 20)) return std::nullopt;
  std::string nameTable(names.sh_size, '\0');
  if (!ReadAt(in, names.sh_offset, nameTable.data(), nameTable.size())) return std::nullopt;
  for (const Elf64_Shdr& section : sections) {
    // A name offset past the table would be read out of bounds, and a NOBITS section has no bytes
    // in the file.
    if (section.sh_name >= nameTable.size() || section.sh_type == SHT_NOBITS) continue;
    if (std::strcmp(nameTable.c_str() + section.sh_name, kVersionNoteSection) != 0) continue;
    VersionNoteRecord note{};
    if (section.sh_size < sizeof note || !ReadAt(in, section.sh_offset, &note, sizeof note)) return std::nullopt;
    // The name counts 6 bytes with its terminating zero, and four 16-bit parts make 8.
    if (note.namesz != 6 || note.descsz != 8 || std::memcmp(note.name, "Tarvo", 6) != 0) return std::nullopt;
    return std::array<std::uint16_t, 4>{note.parts[0], note.parts[1], note.parts[2], note.parts[3]};
  }
  return std::nullopt;
}

std::string FileVersionText(const std::filesystem::path& file) {
  const auto parts = ReadVersionNote(file);
  if (!parts) return {};
  // Four parts of up to 65535 need 24 bytes with dots and terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", (*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]);
  return text;
}

}  // namespace platform
