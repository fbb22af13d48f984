/*
 * Reads a whole ELF file into memory, walks its section headers to the dynamic symbol tables and
 * collects the names defined there; a second function turns such a name into readable C++.
 * Structures are copied out with memcpy, since their offsets in the byte buffer need not be
 * aligned for them.
 */
#include "support/ElfSymbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace testing_support {

std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64)
    return names;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > image.size()) return names;
  std::memcpy(sections.data(), image.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    // The sh_link of a symbol table is the index of the section that holds its names.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    for (std::size_t at = section.sh_offset;
         at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size && at + sizeof(Elf64_Sym) <= image.size();
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + at, sizeof symbol);
      // Undefined entries are imports from elsewhere, and name offset 0 means no name.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
      if (strings.sh_offset + symbol.st_name >= image.size()) continue;
      names.insert(std::string(image.data() + strings.sh_offset + symbol.st_name,
                               ::strnlen(image.data() + strings.sh_offset + symbol.st_name,
                                         image.size() - strings.sh_offset - symbol.st_name)));
    }
  }
  return names;
}

std::string Demangled(const std::string& symbol) {
  int status = 0;
  // The demangler allocates with malloc, hence free as the deleter. The symbol _ZN1a1bEv gives
  // a::b(), while main is refused with a non-zero status and comes back as it is.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : symbol;
}

}  // namespace testing_support
