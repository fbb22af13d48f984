// What each shipped program and library offers the dynamic linker. The
// platform layer is linked into several of them: an exported copy of one of
// its functions or statics is bound by the others at load time, and the
// two then share, or split, state by accident (the client's copy of the
// once-loaded libcurl answered for the library's, and no request was sent).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ElfSymbols.h"

namespace {

using testing_support::DefinedDynamicSymbols;
using testing_support::Demangled;

const std::filesystem::path kBin = std::filesystem::path(TARVO_BINARY_DIR) / "bin";

// Symbols the linker defines in every program.
bool IsLinkerSymbol(const std::string& name) {
  return name == "__bss_start" || name == "_edata" || name == "_end" || name == "_IO_stdin_used";
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The client interface of libHTTP.so: the exported class and the two
// exception classes the client catches, with their type information.
bool IsHttpInterface(const std::string& demangled) {
  for (const char* owner : {"HttpInterface", "MyRunTimeError", "PhoneRunTimeError"}) {
    const std::string name = owner;
    if (StartsWith(demangled, name + "::") || demangled == "typeinfo for " + name ||
        demangled == "typeinfo name for " + name || demangled == "vtable for " + name)
      return true;
  }
  return false;
}

std::vector<std::string> Outside(const std::filesystem::path& file, bool (*allowed)(const std::string&)) {
  std::vector<std::string> outside;
  for (const std::string& symbol : DefinedDynamicSymbols(file))
    if (!IsLinkerSymbol(symbol) && !allowed(Demangled(symbol))) outside.push_back(Demangled(symbol));
  return outside;
}

bool Nothing(const std::string&) { return false; }

TEST(DeliverableSymbols, LibraryExportsItsClientInterfaceAndNothingElse) {
  const auto symbols = DefinedDynamicSymbols(kBin / "libHTTP.so");
  ASSERT_FALSE(symbols.empty()) << "no dynamic symbols read from libHTTP.so";
  EXPECT_EQ(Outside(kBin / "libHTTP.so", IsHttpInterface), std::vector<std::string>{});
  // The members the client binds by name are there.
  for (const char* member : {"HttpInterface::Login(", "HttpInterface::ReloadDebit_After(", "MyRunTimeError::"})
    EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(),
                            [&](const std::string& s) { return StartsWith(Demangled(s), member); }))
        << member;
}

TEST(DeliverableSymbols, ProgramsExportNothingALibraryCouldBindTo) {
  for (const char* program : {"TarvoClient", "Start"}) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kBin / program)) << program;
    EXPECT_EQ(Outside(kBin / program, Nothing), std::vector<std::string>{}) << program;
  }
}

TEST(DeliverableSymbols, NoneExportsThePlatformLayer) {
  for (const char* file : {"TarvoClient", "Start", "libHTTP.so", "libAmbrix.so"}) {
    for (const std::string& symbol : DefinedDynamicSymbols(kBin / file))
      EXPECT_EQ(Demangled(symbol).find("platform::"), std::string::npos) << file << ": " << Demangled(symbol);
  }
}

}  // namespace
