/*
 * Tests the registry kept in text files, from the single hive up to the lookups a host makes.
 * RegistryFile loads a hive into a RegistryTree, and its Edit reads the hive, lets a callback
 * change the tree and writes the result back while holding a lock file next to it. ClassesRoot
 * lays the user's hive over the machine's, and the lookups of class ids and module paths work on
 * that view. The tests share one concern: a failed read, change or write must leave the hive's
 * text untouched, and concurrent writers must not lose each other's keys. The last test covers
 * where the environment places the two hives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchRegistry.h"
#include "support/LockFaults.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/RegistryFile.h"

namespace {

using namespace platform::com;
using com_tests::kProbeModule;
using com_tests::ScratchRegistry;

// A hive that does not exist is no error, since nothing may be registered yet. The first edit that
// changes something creates the file, the folder above it and the line for the parent key A.
TEST(RegistryFile, MissingHiveIsEmptyAndAnEditCreatesItWithItsFolder) {
  ScratchRegistry registry;
  RegistryFile hive(registry.MachineFile());
  RegistryTree tree;
  ASSERT_EQ(hive.Load(tree), S_OK);
  EXPECT_TRUE(tree.SubKeys("").empty());

  ASSERT_EQ(hive.Edit([](RegistryTree& t) { return t.SetValue("A\\B", "n", "v") ? S_OK : E_FAIL; }), S_OK);
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), "; Tarvo class registry\n[A]\n[A\\B]\n\"n\"=\"v\"\n");
  // Nothing but the hive and its lock file is left in the folder.
  std::vector<std::string> names;
  // The lock file stays behind after the edit, but a temporary file left over would show up as a
  // third name.
  for (const auto& entry : std::filesystem::directory_iterator(registry.MachineFile().parent_path()))
    names.push_back(entry.path().filename().string());
  // A directory lists its entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"classes.reg", "classes.reg.lock"}));
}

TEST(RegistryFile, EditThatChangesNothingWritesNothing) {
  ScratchRegistry registry;
  RegistryFile hive(registry.MachineFile());
  // Deleting an absent key reports false, which the callback turns into S_OK. The edit therefore
  // succeeds, and the absent file shows that an unchanged tree is not written.
  ASSERT_EQ(hive.Edit([](RegistryTree& t) { return t.DeleteTree("Absent") ? E_FAIL : S_OK; }), S_OK);
  EXPECT_FALSE(std::filesystem::exists(registry.MachineFile()));
}

// The callback deletes the key and then fails. The deletion happened only in the loaded tree, so
// it is dropped, and the caller gets the callback's own code back. The hive here lacks the usual
// header, so even a rewrite with the same keys would be noticed.
TEST(RegistryFile, FailedChangeLeavesTheHiveAsItWas) {
  ScratchRegistry registry;
  ScratchRegistry::Write(registry.MachineFile(), "[Kept]\n@=\"1\"\n");
  RegistryFile hive(registry.MachineFile());
  EXPECT_EQ(hive.Edit([](RegistryTree& t) {
    t.DeleteTree("Kept");
    return SELFREG_E_CLASS;
  }),
            SELFREG_E_CLASS);
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), "[Kept]\n@=\"1\"\n");
}

// A hive of one key `depth` levels deep: "[a\\a\\...\\a]".
std::string NestedHive(std::size_t depth) {
  std::string path = "a";
  // The first level is already there, so the loop adds depth - 1 more: a depth of 3 gives "a\a\a".
  for (std::size_t level = 1; level < depth; ++level) path += "\\a";
  return "[" + path + "]\n@=\"deep\"\n";
}

// A hive that is malformed in one place is refused as a whole, even when good keys come first.
// Keys may be 64 levels deep; 65 is the first depth beyond that, and 100 000 shows that an extreme
// depth ends in the same error.
TEST(RegistryFile, MalformedHiveIsNeitherReadNorOverwritten) {
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"a line that is no registry text", "[Good]\n@=\"1\"\nthis line is not registry text\n"},
      {"a key 65 levels deep", NestedHive(65)},
      {"a key 100 000 levels deep", NestedHive(100000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchRegistry registry;
    ScratchRegistry::Write(registry.MachineFile(), row.text);
    RegistryFile hive(registry.MachineFile());
    RegistryTree tree;
    EXPECT_EQ(hive.Load(tree), REGDB_E_READREGDB);
    // The edit has to read before it can change anything, so it fails with the read error.
    // Carrying on with an empty tree would overwrite all that the file holds.
    EXPECT_EQ(hive.Edit([](RegistryTree& t) { return t.SetValue("New", "", "x") ? S_OK : E_FAIL; }),
              REGDB_E_READREGDB);
    EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), row.text);
    // The page host's lookup fails the same way.
    ClassesRoot root;
    EXPECT_EQ(root.Load(registry.Files()), REGDB_E_READREGDB);
  }

  // A folder where the hive should be cannot be read either; the read's
  // failure ends the load.
  ScratchRegistry registry;
  // Opening a folder for reading can succeed, with only the read itself failing, so a loop that
  // waits for the end of the file might never finish.
  std::filesystem::create_directories(registry.UserFile());
  // Shared with the thread because the thread may outlive the test: if the load hangs, the promise
  // must not go away with this function.
  auto loaded = std::make_shared<std::promise<HRESULT>>();
  std::future<HRESULT> result = loaded->get_future();
  // Detached, since joining a load that never ends would block the test run as well. For the same
  // reason it captures copies and no references.
  std::thread([loaded, file = registry.UserFile()] {
    RegistryTree tree;
    loaded->set_value(RegistryFile(file).Load(tree));
  }).detach();
  // Has to end the test on a timeout, as get() below would otherwise wait without limit.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the load never ended";
  EXPECT_EQ(result.get(), REGDB_E_READREGDB);
}

// A hive named without a folder (a relative file name) lies in the current
// folder, and an edit writes it there.
TEST(RegistryFile, HiveWithoutAFolderLiesInTheCurrentFolder) {
  ScratchRegistry registry;
  const auto current = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before anything is checked,
  // and the result is kept until then.
  std::filesystem::current_path(registry.Folder());
  const HRESULT result =
      RegistryFile("classes.reg").Edit([](RegistryTree& t) { return t.SetValue("A", "", "x") ? S_OK : E_FAIL; });
  std::filesystem::current_path(current);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(ScratchRegistry::Read(registry.Folder() / "classes.reg"), "; Tarvo class registry\n[A]\n@=\"x\"\n");
}

// The counterpart of the refused depth of 65: a key of exactly 64 levels loads, survives an edit
// elsewhere in the hive and is written back complete.
TEST(RegistryFile, KeyAtTheDepthLimitIsReadEditedAndWrittenBack) {
  ScratchRegistry registry;
  const std::string deepest = NestedHive(64);
  ScratchRegistry::Write(registry.MachineFile(), deepest);
  RegistryFile hive(registry.MachineFile());
  RegistryTree tree;
  ASSERT_EQ(hive.Load(tree), S_OK);
  std::string path = "a";
  for (int level = 1; level < 64; ++level) path += "\\a";
  EXPECT_EQ(tree.Value(path, ""), "deep");
  // The tree keeps the same limit when keys are made in memory; otherwise an edit could write a
  // hive that the next load refuses.
  EXPECT_FALSE(tree.CreateKey(path + "\\a"));

  // Changes an unrelated key, which forces the whole hive to be written again, the deep key
  // included.
  ASSERT_EQ(hive.Edit([](RegistryTree& t) { return t.SetValue("b", "", "x") ? S_OK : E_FAIL; }), S_OK);
  // Every level above the value gets its line, in order.
  std::string expected = "; Tarvo class registry\n";
  std::string above = "a";
  // Adds the 63 lines from "a" up to the level above the value. The deepest key follows separately
  // because it alone has a value.
  for (int level = 1; level < 64; ++level, above += "\\a") expected += "[" + above + "]\n";
  expected += "[" + path + "]\n@=\"deep\"\n[b]\n@=\"x\"\n";
  EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), expected);
}

TEST(RegistryFile, HiveThatCannotBeCreatedIsAWriteFailure) {
  ScratchRegistry registry;
  // The hive's folder would have to live below a plain file.
  ScratchRegistry::Write(registry.Folder() / "plain", "x");
  // The edit can neither find this hive nor make a folder for it, and it is the writing that
  // reports the failure.
  RegistryFile hive(registry.Folder() / "plain" / "classes.reg");
  EXPECT_EQ(hive.Edit([](RegistryTree& t) { return t.SetValue("New", "", "x") ? S_OK : E_FAIL; }), REGDB_E_WRITEREGDB);
}

// A writer waits while another holds the hive's lock; a lock file that
// cannot be used fails the write at once, as a registry that cannot be
// written (no right to it or a read-only file system: E_ACCESSDENIED;
// anything else, a file system without locks among them:
// REGDB_E_WRITEREGDB), with its cause logged. The hive stays as it was.
TEST(RegistryFile, OnlyAnotherWriterIsWaitedForAndAnUnusableLockFailsTheWriteAtOnce) {
  using testing_support::LockFault;
  using namespace std::chrono_literals;
  struct Row {
    LockFault fault;
    HRESULT result;
    const char* logged;  // after "<program>: lock file <path>: "; "" for nothing
  };
  const Row rows[] = {
      {LockFault::FolderInPlace, REGDB_E_WRITEREGDB, "open: Is a directory"},
      {LockFault::NoPermission, E_ACCESSDENIED, "open: Permission denied"},
      {LockFault::ReadOnlyFolder, E_ACCESSDENIED, "open: Read-only file system"},
      {LockFault::NoLocks, REGDB_E_WRITEREGDB, "flock: No locks available"},
      {LockFault::HeldElsewhere, S_OK, ""},
  };
  // Serves as both the time the other writer holds the lock and the limit for an answer "at once",
  // so a write that wrongly waited for an unusable lock would take too long.
  constexpr auto kHeldFor = 1s;
  // Written without the header, so any rewrite by a failing edit would show in the comparison.
  const std::string before = "[Kept]\n@=\"1\"\n";
  std::string unavailable;
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.fault));
    ScratchRegistry registry;
    ScratchRegistry::Write(registry.MachineFile(), before);
    const auto lockFile = registry.MachineFile().string() + ".lock";
    testing_support::ArrangedLockFault fault(row.fault, lockFile);
    // Some faults cannot be arranged on every system. The row is passed over and its reason kept,
    // so the other rows still run and the skip is reported at the end.
    if (!fault.Unavailable().empty()) {
      unavailable = fault.Unavailable();
      continue;
    }
    ASSERT_EQ(fault.Error(), "");
    // The other writer finishes after a while.
    using Clock = std::chrono::steady_clock;
    std::thread otherWriter;
    Clock::time_point released{};
    if (row.fault == LockFault::HeldElsewhere) {
      otherWriter = std::thread([&] {
        std::this_thread::sleep_for(kHeldFor);
        // Taken before the lock is let go. In the other order the waiting edit could finish before
        // the time was noted, and the comparison below would fail without cause.
        released = Clock::now();
        fault.Clear();
      });
    }
    HRESULT result = E_UNEXPECTED;
    std::chrono::milliseconds took{};
    Clock::time_point started{};
    Clock::time_point ended{};
    // Catches the error output during the edit, where the cause of an unusable lock is logged.
    testing_support::StderrCapture log;
    // The edit runs inside the arranged fault. An empty answer means the fault could be applied;
    // the edit's own result is kept apart in result.
    ASSERT_EQ(fault.Run([&] {
      took = testing_support::Timed([&] {
        started = Clock::now();
        result = RegistryFile(registry.MachineFile()).Edit([](RegistryTree& t) {
          return t.SetValue("New", "", "x") ? S_OK : E_FAIL;
        });
        ended = Clock::now();
      });
    }), "");
    const std::vector<std::string> lines = log.Lines();
    // Joining comes before the checks, since they read the time that the other thread wrote.
    if (otherWriter.joinable()) otherWriter.join();
    EXPECT_EQ(result, row.result);
    if (row.result == S_OK) {
      // Begun while the other writer held the hive, ended after it let go.
      ASSERT_LT(started, released) << "the write began only after the other writer had let go";
      EXPECT_GE(ended, released) << "waited for the other writer";
      EXPECT_EQ(lines, std::vector<std::string>{});
      EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()),
                "; Tarvo class registry\n[Kept]\n@=\"1\"\n[New]\n@=\"x\"\n");
    } else {
      EXPECT_LT(took, kHeldFor) << "answered at once";
      // Exactly one line is expected, starting with the name of the running program, here the test
      // program itself.
      EXPECT_EQ(lines, std::vector<std::string>{"AmbrixComTests: lock file " + lockFile + ": " + row.logged});
      EXPECT_EQ(ScratchRegistry::Read(registry.MachineFile()), before);
    }
  }
  // Comes after the loop so that a row that could not be arranged does not hide the results of the
  // others.
  if (!unavailable.empty()) GTEST_SKIP() << "the read-only folder was not tried: " << unavailable;
}

// The registration tool as an installer runs it: the registration fails,
// and its error output tells the lock file and the cause.
TEST(RegistryFile, RegistrationBehindALockFileThatCannotBeUsedFailsWithItsCause) {
  ScratchRegistry registry;
  // A folder in the lock file's place cannot be opened for writing, whatever rights the user has.
  std::filesystem::create_directories(registry.MachineFile().string() + ".lock");
  // -s silences the success message only; the failure must still reach the error output.
  const auto run = registry.RegSvr({"-s", kProbeModule.string()});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "RegSvr: lock file " + registry.MachineFile().string() + ".lock: open: Is a directory\n" +
                         "DllRegisterServer in " + kProbeModule.string() + " failed: 0x80040151 (REGDB_E_WRITEREGDB)\n");
  EXPECT_FALSE(std::filesystem::exists(registry.MachineFile()));
}

// Four threads add 25 keys each to one hive. An edit reads the whole file and writes it back, so
// two that overlapped would both start from the same text, and the later write would drop the
// other's key.
TEST(RegistryFile, ConcurrentWritersLoseNoKey) {
  ScratchRegistry registry;
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 25;
  std::vector<std::thread> writers;
  // Preset to a failure, so an edit that never ran is noticed. Each writer fills its own range,
  // writer 2 with key 3 taking slot 53, so the threads need no lock for it.
  std::vector<HRESULT> results(kWriters * kKeysEach, E_FAIL);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Each writer has its own object, so the exclusion has to come from the lock file, as it
      // would between processes.
      RegistryFile hive(registry.MachineFile());
      for (int k = 0; k < kKeysEach; ++k) {
        const std::string key = "Writer" + std::to_string(w) + "\\Key" + std::to_string(k);
        results[w * kKeysEach + k] = hive.Edit([&](RegistryTree& t) { return t.CreateKey(key) ? S_OK : E_FAIL; });
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (const HRESULT hr : results) EXPECT_EQ(hr, S_OK);
  RegistryTree tree;
  ASSERT_EQ(RegistryFile(registry.MachineFile()).Load(tree), S_OK);
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(tree.SubKeys("Writer" + std::to_string(w)).size(), static_cast<std::size_t>(kKeysEach)) << w;
}

// Keys match in any letter case across the two hives. Where both have the same key the user's
// value wins, and what only one of them has stays visible.
TEST(ClassesRoot, UsersHiveLiesOverTheMachines) {
  ScratchRegistry registry;
  ScratchRegistry::Write(registry.MachineFile(),
                         "[Probe.1\\CLSID]\n@=\"{11111111-1111-1111-1111-111111111111}\"\n"
                         "[Machine.Only]\n\"n\"=\"machine\"\n"
                         "[CLSID\\{A}]\n[CLSID\\{B}]\n");
  ScratchRegistry::Write(registry.UserFile(),
                         "[probe.1\\clsid]\n@=\"{22222222-2222-2222-2222-222222222222}\"\n"
                         "[clsid\\{b}]\n[clsid\\{C}]\n");
  ClassesRoot root;
  ASSERT_EQ(root.Load(registry.Files()), S_OK);
  GUID clsid;
  ASSERT_EQ(ClsidFromProgId(root, "Probe.1", clsid), S_OK);
  EXPECT_EQ(GuidToString(clsid), "{22222222-2222-2222-2222-222222222222}");
  EXPECT_EQ(root.Value("Machine.Only", "n"), "machine");
  EXPECT_TRUE(root.HasKey("CLSID\\{A}"));
  // The user's keys come first, in the user's spelling, then those of the machine that are not
  // there yet. {B} is the same key as {b} and appears once.
  EXPECT_EQ(root.SubKeys("CLSID"), (std::vector<std::string>{"{b}", "{C}", "{A}"}));

  // Without the user's hive the machine's answer shows.
  ClassesRoot machineOnly;
  // The empty second path means that there is no user's hive.
  ASSERT_EQ(machineOnly.Load({registry.MachineFile(), {}}), S_OK);
  ASSERT_EQ(ClsidFromProgId(machineOnly, "Probe.1", clsid), S_OK);
  EXPECT_EQ(GuidToString(clsid), "{11111111-1111-1111-1111-111111111111}");
}

TEST(ClassesRoot, LookupsOfUnregisteredOrBrokenEntriesFail) {
  ScratchRegistry registry;
  ScratchRegistry::Write(registry.MachineFile(),
                         "[Bad.Clsid\\CLSID]\n@=\"76056ABB-01BD-4C17-829E-5123C56C3F9E\"\n"
                         "[No.Clsid]\n@=\"Some Class\"\n"
                         "[CLSID\\{11111111-1111-1111-1111-111111111111}\\InprocServer32]\n@=\"libRelative.so\"\n"
                         "[CLSID\\{22222222-2222-2222-2222-222222222222}\\InprocServer32]\n@=\"/opt/x/libX.so\"\n");
  ClassesRoot root;
  ASSERT_EQ(root.Load(registry.Files()), S_OK);
  GUID clsid;
  // In order: a class id without braces, a ProgID without a CLSID key, one that does not exist, an
  // empty one, and a key path in place of a ProgID. All give the same code.
  for (const char* progId : {"Bad.Clsid", "No.Clsid", "Missing", "", "No.Clsid\\CLSID"})
    EXPECT_EQ(ClsidFromProgId(root, progId, clsid), CO_E_CLASSSTRING) << progId;

  std::filesystem::path module;
  // A relative module path counts as not registered, since what it names would depend on the
  // current folder. The class after it has no entry at all and gets the same answer.
  EXPECT_EQ(InprocServerOf(root, MakeGuid("{11111111-1111-1111-1111-111111111111}"), module), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(InprocServerOf(root, MakeGuid("{33333333-3333-3333-3333-333333333333}"), module), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(InprocServerOf(root, MakeGuid("{22222222-2222-2222-2222-222222222222}"), module), S_OK);
  EXPECT_EQ(module, "/opt/x/libX.so");

  // Now the machine's hive is good and the user's is not. One unreadable hive fails the whole
  // load; going on without it would quietly bring back the machine's answers.
  ScratchRegistry::Write(registry.UserFile(), "not a hive\n");
  EXPECT_EQ(root.Load(registry.Files()), REGDB_E_READREGDB);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Notes the old value before changing anything. A null value removes the variable, which is not
  // the same as setting it to an empty string.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnvironment() {
    // Goes backwards because a name may have been set twice: the first entry holds the value from
    // before the test and must be the last one restored.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // One entry for each call of Set, in order. An empty optional means the variable did not exist
  // and is to be removed again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(RegistryFiles, EnvironmentPlacesTheHives) {
  struct Case {
    const char* machine;
    const char* xdg;
    const char* home;
    const char* machineFile;
    const char* userFile;
  };
  // An empty machine variable counts as not set, and so does a relative XDG_CONFIG_HOME: the last
  // row falls back to .config below the home folder.
  const Case cases[] = {
      {nullptr, nullptr, "/home/op", "/etc/tarvo/classes.reg", "/home/op/.config/tarvo/classes.reg"},
      {"", "/xdg", "/home/op", "/etc/tarvo/classes.reg", "/xdg/tarvo/classes.reg"},
      {"/scratch/m.reg", "relative/xdg", "/home/op", "/scratch/m.reg", "/home/op/.config/tarvo/classes.reg"},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so each row starts from the environment the test program
    // was given.
    ScopedEnvironment environment;
    environment.Set("TARVO_MACHINE_REGISTRY", c.machine);
    environment.Set("XDG_CONFIG_HOME", c.xdg);
    environment.Set("HOME", c.home);
    const auto files = RegistryFiles::FromEnvironment();
    EXPECT_EQ(files.machine, c.machineFile);
    EXPECT_EQ(files.user, c.userFile);
    EXPECT_EQ(files.Of(RegistryScope::User), c.userFile);
  }
}

}  // namespace
