// Registration through the registration tool, which loads the test
// component and calls its exports; the hives are read back as files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ScratchRegistry.h"

namespace {

using com_tests::kProbeModule;
using com_tests::ScratchRegistry;
using com_tests::WithProbePaths;

// Every key the component's scripts write, in file order.
const char* const kRegistered =
    "; Tarvo class registry\n"
    "[CLSID]\n"
    "[CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}]\n"
    "@=\"Sealed Class\"\n"
    "[CLSID\\{93A241F8-9BE0-48D0-8EA7-641689B0B24A}\\InprocServer32]\n"
    "@=\"$MODULE\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "[CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}]\n"
    "@=\"Wary Class\"\n"
    "[CLSID\\{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}\\InprocServer32]\n"
    "@=\"$MODULE\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}]\n"
    "@=\"Probe Class\"\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\InprocServer32]\n"
    "@=\"$MODULE\"\n"
    "\"ThreadingModel\"=\"Apartment\"\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\Programmable]\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\ToolboxBitmap32]\n"
    "@=\"$MODULE, 106\"\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\TypeLib]\n"
    "@=\"{A852E3D6-CB02-4FC1-A570-292CC085D091}\"\n"
    "[CLSID\\{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\\Version]\n"
    "@=\"1.0\"\n"
    "[ComProbe.Probe]\n"
    "@=\"Probe Class\"\n"
    "[ComProbe.Probe\\CLSID]\n"
    "@=\"{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\"\n"
    "[ComProbe.Probe\\CurVer]\n"
    "@=\"ComProbe.Probe.1\"\n"
    "[ComProbe.Probe.1]\n"
    "@=\"Probe Class\"\n"
    "[ComProbe.Probe.1\\CLSID]\n"
    "@=\"{ECC04151-ED29-4FC2-8D07-16C170BB1B57}\"\n"
    "[ComProbe.Sealed]\n"
    "@=\"Sealed Class\"\n"
    "[ComProbe.Sealed\\CLSID]\n"
    "@=\"{93A241F8-9BE0-48D0-8EA7-641689B0B24A}\"\n"
    "[ComProbe.Wary]\n"
    "@=\"Wary Class\"\n"
    "[ComProbe.Wary\\CLSID]\n"
    "@=\"{D155CBE5-AB2E-4F30-994C-CA0B58E6074E}\"\n"
    "[Interface]\n"
    "[Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}]\n"
    "@=\"IComProbe\"\n"
    "[Interface\\{FD13855F-65AA-45B6-AB93-48E9DB834259}\\TypeLib]\n"
    "@=\"{A852E3D6-CB02-4FC1-A570-292CC085D091}\"\n"
    "\"Version\"=\"1.0\"\n"
    "[TypeLib]\n"
    "[TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}]\n"
    "[TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}\\1.0]\n"
    "@=\"ComProbeLib\"\n"
    "[TypeLib\\{A852E3D6-CB02-4FC1-A570-292CC085D091}\\1.0\\HELPDIR]\n"
    "@=\"$DIR\"\n";

// What unregistration leaves: the parent keys, empty.
const char* const kUnregistered = "; Tarvo class registry\n[CLSID]\n[Interface]\n[TypeLib]\n";

// Without options the tool calls DllRegisterServer, which writes to the machine's hive. The file
// is compared as a whole, so a key too many fails the test as much as a missing one.
TEST(Registration, MachineRegistrationWritesTheComponentsKeys) {
  ScratchRegistry registry;
  const auto run = registry.RegSvr({kProbeModule.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DllRegisterServer in " + kProbeModule.string() + " succeeded.\n");
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), WithProbePaths(kRegistered));
  // Machine registration must not even create the user's hive.
  EXPECT_FALSE(std::filesystem::exists(registry.UserFile()));

  // Registering again changes nothing.
  ASSERT_EQ(registry.RegSvr({"-s", kProbeModule.string()}).exitCode, 0);
  // The second run meets its own keys and must leave the same text, with nothing doubled.
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), WithProbePaths(kRegistered));
}

// The text after "-i:" reaches the component as its command line, and "user" in any letter case
// selects the user's hive. -n keeps the tool from registering for the machine as well, which is
// why that hive must not exist afterwards.
TEST(Registration, UserCommandLineRegistersForTheUserInAnyLetterCase) {
  for (const char* commandLine : {"user", "USER", "User"}) {
    SCOPED_TRACE(commandLine);
    ScratchRegistry registry;
    const std::string option = std::string("-i:") + commandLine;
    const auto run = registry.RegSvr({"-n", option, kProbeModule.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ScratchRegistry::Read(registry.UserFile()), WithProbePaths(kRegistered));
    EXPECT_FALSE(std::filesystem::exists(registry.MachineFile()));

    // Removal needs the same option as registration; otherwise it would work on the machine's hive
    // and leave the user's keys behind.
    ASSERT_EQ(registry.RegSvr({"-u", "-n", option, kProbeModule.string()}).exitCode, 0);
    EXPECT_EQ(ScratchRegistry::Read(registry.UserFile()), kUnregistered);
  }
}

// Only the whole word selects the user. No text at all, one letter more, one letter less and a
// space in front all fall back to the machine, so a comparison by prefix or with trimming would
// fail here.
TEST(Registration, OtherCommandLinesRegisterForTheMachine) {
  for (const char* option : {"-i", "-i:users", "-i:use", "-i: user"}) {
    SCOPED_TRACE(option);
    ScratchRegistry registry;
    ASSERT_EQ(registry.RegSvr({"-n", option, kProbeModule.string()}).exitCode, 0);
    EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), WithProbePaths(kRegistered));
    EXPECT_FALSE(std::filesystem::exists(registry.UserFile()));
  }
}

// Puts another component's class and ProgID in the hive beforehand, then registers and unregisters
// the probe. Whatever belongs to the other component has to survive.
TEST(Registration, UnregistrationRemovesOnlyTheComponentsKeysAndKeepsTheParents) {
  ScratchRegistry registry;
  ScratchRegistry::Write(registry.MachineFile(),
                         "[CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32]\n@=\"/opt/other.so\"\n"
                         "[Other.ProgId\\CLSID]\n@=\"{00000000-1111-2222-3333-444444444444}\"\n");
  ASSERT_EQ(registry.RegSvr({kProbeModule.string()}).exitCode, 0);
  const auto run = registry.RegSvr({"-u", kProbeModule.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DllUnregisterServer in " + kProbeModule.string() + " succeeded.\n");
  // The hive is written out anew, so it does not return to the text it began with: it gains the
  // header, a line for each parent key such as [Other.ProgId], and the shared parents Interface
  // and TypeLib, which stay although they are empty.
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()),
            "; Tarvo class registry\n"
            "[CLSID]\n"
            "[CLSID\\{00000000-1111-2222-3333-444444444444}]\n"
            "[CLSID\\{00000000-1111-2222-3333-444444444444}\\InprocServer32]\n"
            "@=\"/opt/other.so\"\n"
            "[Interface]\n"
            "[Other.ProgId]\n"
            "[Other.ProgId\\CLSID]\n"
            "@=\"{00000000-1111-2222-3333-444444444444}\"\n"
            "[TypeLib]\n");

  // Unregistering what is not registered is no failure.
  ASSERT_EQ(registry.RegSvr({"-u", "-n", "-i:user", kProbeModule.string()}).exitCode, 0);
  // Nothing was there to remove, so no hive file may appear either.
  EXPECT_FALSE(std::filesystem::exists(registry.UserFile()));
}

// The path in InprocServer32 is used later by processes with other current folders, so a relative
// one would lead nowhere. The hive must hold the full path however the tool was called.
TEST(Registration, ModulePathIsAbsoluteWhateverTheToolWasGiven) {
  ScratchRegistry registry;
  // The second argument is the folder the tool runs in, which makes "./" plus the file name a
  // valid path to the component.
  const auto run = registry.RegSvr({"./" + kProbeModule.filename().string()}, kProbeModule.parent_path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), WithProbePaths(kRegistered));
}

// An installer can tell the failures apart by status: 1 for wrong usage, 3 for a module that
// cannot be found or loaded, 4 for one without the entry point, 5 for an entry point that returned
// a failure.
TEST(Registration, FailuresEndTheToolWithTheirOwnStatus) {
  // Finds the C library's file through the address of printf. It serves as a shared library that
  // loads without trouble but has no DllRegisterServer.
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::printf), &libc), 0);
  ScratchRegistry registry;
  // Used twice: as a module that is no shared library, and as a plain file standing where the
  // machine hive's folder would have to be.
  ScratchRegistry::Write(registry.Folder() / "plain", "x");
  // The unclosed bracket makes the user's hive unreadable, so DllInstall fails on reading. The
  // machine rows are not affected by it.
  const std::string corrupt = "[Half\n";
  ScratchRegistry::Write(registry.UserFile(), corrupt);

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int exitCode;
    std::string message;
  };
  // -n alone is a usage error because it takes away the only call there was to make. In the two
  // rows with status 5 the component itself runs, and its result code appears in the message by
  // number and by name.
  const Case cases[] = {
      {{}, {}, 1, "usage:"},
      {{"-n", kProbeModule.string()}, {}, 1, "usage:"},
      {{"-x", kProbeModule.string()}, {}, 1, "usage:"},
      {{kProbeModule.string(), kProbeModule.string()}, {}, 1, "usage:"},
      {{(registry.Folder() / "missing.so").string()}, {}, 3, "no such module file"},
      {{(registry.Folder() / "plain").string()}, {}, 3, "cannot load"},
      {{libc.dli_fname}, {}, 4, "no entry point DllRegisterServer"},
      {{kProbeModule.string()},
       {"TARVO_MACHINE_REGISTRY=" + (registry.Folder() / "plain" / "classes.reg").string()},
       5,
       "DllRegisterServer in " + kProbeModule.string() + " failed: 0x80040151 (REGDB_E_WRITEREGDB)"},
      {{"-n", "-i:user", kProbeModule.string()},
       {},
       5,
       "DllInstall in " + kProbeModule.string() + " failed: 0x80040150 (REGDB_E_READREGDB)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // The program's own path goes first, as argument zero.
    args.insert(args.begin(), REGSVR_PROGRAM);
    auto environment = registry.Environment();
    for (const auto& variable : c.environment) {
      // Keeps the "=" in the name, so that a variable whose name merely begins the same is not
      // removed with it.
      const auto name = variable.substr(0, variable.find('=') + 1);
      // The old setting has to go before the new one is added; with the name in the list twice,
      // the child might read the old value.
      std::erase_if(environment, [&](const std::string& set) { return set.starts_with(name); });
      environment.push_back(variable);
    }
    const auto run = testing_support::RunChild(args, environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    // Searches for the message within the error output, which may hold other lines too, such as
    // the cause of a failed write.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A hive that cannot be read must not be replaced by a new one, or every registration in it
  // would be lost.
  EXPECT_EQ(ScratchRegistry::Read(registry.UserFile()), corrupt);
  // No row got far enough to write for the machine.
  EXPECT_FALSE(std::filesystem::exists(registry.MachineFile()));
}

}  // namespace
