/*
 * Builds ELF bytes in memory around one 28-byte version note. Both entry points get that note from
 * the same builder: one places it behind a new file header and adds the section table, while the
 * other searches a given file for the note's first 20 bytes and overwrites the eight version bytes
 * after them.
 */
#include "support/VersionedElf.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// The note header and owner as the build stamps them.
constexpr std::uint32_t kNoteHead[3] = {6, 8, 1};
// Five letters and a closing zero make the name length of 6 in the head; two more zeros pad it to
// the four-byte boundary where the version must start.
constexpr char kOwner[8] = {'T', 'a', 'r', 'v', 'o', 0, 0, 0};

std::string NoteBytes(const FileVersion& version) {
  std::string note(sizeof kNoteHead + sizeof kOwner + 8, '\0');
  std::memcpy(note.data(), kNoteHead, sizeof kNoteHead);
  std::memcpy(note.data() + sizeof kNoteHead, kOwner, sizeof kOwner);
  std::memcpy(note.data() + sizeof kNoteHead + sizeof kOwner, version.data(), 8);
  return note;
}

}  // namespace

std::string MakeVersionedElf(const FileVersion& version, std::size_t size, char filler) {
  const std::string note = NoteBytes(version);
  // The explicit length keeps the embedded zeros; without it the string would end at the first
  // one.
  const std::string names = std::string("\0.note.tarvo.version\0.shstrtab\0", 31);
  const std::size_t noteOffset = sizeof(Elf64_Ehdr);
  const std::size_t namesOffset = noteOffset + note.size();
  // Section headers need eight-byte alignment: the names end at 64 + 28 + 31 = 123, which rounds
  // up to 128.
  const std::size_t headersOffset = (namesOffset + names.size() + 7) & ~std::size_t{7};

  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_shoff = headersOffset;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;

  // Entry 0 stays zero because ELF reserves it.
  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 1;  // ".note.tarvo.version"
  sections[1].sh_type = SHT_NOTE;
  sections[1].sh_offset = noteOffset;
  sections[1].sh_size = note.size();
  sections[1].sh_addralign = 4;
  sections[2].sh_name = 21;  // ".shstrtab"
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = namesOffset;
  sections[2].sh_size = names.size();
  sections[2].sh_addralign = 1;

  std::string elf(headersOffset, '\0');
  std::memcpy(elf.data(), &header, sizeof header);
  std::memcpy(elf.data() + noteOffset, note.data(), note.size());
  std::memcpy(elf.data() + namesOffset, names.data(), names.size());
  elf.append(reinterpret_cast<const char*>(sections), sizeof sections);
  if (elf.size() < size) elf.append(size - elf.size(), filler);
  return elf;
}

std::string Restamp(std::string elf, const FileVersion& version) {
  const std::string head = NoteBytes(version).substr(0, sizeof kNoteHead + sizeof kOwner);
  // The first match is the one rewritten.
  const std::size_t at = elf.find(head);
  if (at == std::string::npos) throw std::runtime_error("no version note to restamp");
  std::memcpy(elf.data() + at + head.size(), version.data(), 8);
  return elf;
}

}  // namespace testing_support
