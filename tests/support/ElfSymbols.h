#pragma once
// What an ELF file offers the dynamic linker: the symbols its dynamic symbol
// table defines, read from the file (never by loading it).
#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

// The defined symbols of the file's dynamic symbol table, as written there
// (mangled). Empty when the file is not a 64-bit ELF file.
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& file);

// `symbol` demangled, or as it is when it is not a C++ name.
std::string Demangled(const std::string& symbol);

}  // namespace testing_support
