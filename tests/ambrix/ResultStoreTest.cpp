// The result file: one enciphered record, written whole or not at all, and
// the probe of its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Ambrix/ControlSettings.h"
#include "Ambrix/ResultCipher.h"
#include "Ambrix/ResultStore.h"
#include "SyntheticFirmware.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets an application folder of its own with a state subfolder, and a store rooted
// there. The control settings, which carry the result key, are process-wide, so the destructor
// loads empty ones to keep them from reaching the next test. The tests drive the store through
// Write, Read and Delete and look at the folder directly through Names and Bytes, which tells a
// record on disk from one the store object only keeps in memory.
class ResultStoreTest : public testing::Test {
 protected:
  ResultStoreTest() {
    fs::create_directory(folder_ / "state");
    ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
    store_.SetRoot((folder_ / "state").string() + "/");
  }
  ~ResultStoreTest() override { ambrix::LoadControlSettings(platform::OperatorSettings{}); }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "state")) names.insert(entry.path().filename());
    return names;
  }

  // Returns the raw bytes, still enciphered. A file that cannot be opened gives an empty string
  // just as an empty file does, so this does not prove that a file exists.
  static std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Declared before store_, so the folder outlives the store.
  testing_support::TestAppFolder folder_;
  ambrix::ResultStore store_;
};

TEST_F(ResultStoreTest, RecordIsStoredEncipheredAndReplacedWhole) {
  const fs::path file = folder_ / "state" / "ComResult";
  EXPECT_EQ(store_.File(), file);
  EXPECT_EQ(store_.Read(), "");

  ASSERT_TRUE(store_.Write("0368FIRST RECORD"));
  EXPECT_EQ(store_.Read(), "0368FIRST RECORD");
  EXPECT_EQ(ambrix::DecryptResult(Bytes(file)), "0368FIRST RECORD");
  EXPECT_EQ(Bytes(file).find("FIRST"), std::string::npos) << "never in clear";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(store_.Write("0376SECOND RECORD"));
  EXPECT_EQ(store_.Read(), "0376SECOND RECORD");
  EXPECT_EQ(Names(), std::set<std::string>{"ComResult"}) << "no temporary file left";

  store_.Delete();
  EXPECT_EQ(store_.Read(), "");
  EXPECT_TRUE(Names().empty());
  store_.Delete();  // nothing to delete is no error
}

TEST_F(ResultStoreTest, FileThatCannotBeDecipheredCountsAsEmptyAndStays) {
  const fs::path file = folder_ / "state" / "ComResult";
  // Each pass truncates the file and writes 31, 32 or 0 bytes. The temporary stream closes at the
  // end of its statement, so the bytes are in the file before Read opens it.
  for (const std::string& bytes : {std::string(31, 'x'), std::string(32, 'x'), std::string()}) {
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(store_.Read(), "") << bytes.size() << " bytes";
    EXPECT_TRUE(fs::exists(file));
  }
}

TEST_F(ResultStoreTest, RecordThatCannotBeWrittenIsKeptInMemoryAndReplacesTheFile) {
  ASSERT_TRUE(store_.Write("0368PROVISIONAL"));
  // The file's place is taken by a folder that cannot be removed.
  const fs::path file = folder_ / "state" / "ComResult";
  fs::remove(file);
  // The inner folder keeps ComResult from being empty, so neither renaming a file onto it nor a
  // plain remove can succeed.
  fs::create_directories(file / "held");
  EXPECT_FALSE(store_.Write("0368FINAL"));
  EXPECT_EQ(store_.Read(), "0368FINAL");
  fs::remove_all(file);
  // With the obstacle gone there is no file at all, so this answer can only come from the copy in
  // memory.
  EXPECT_EQ(store_.Read(), "0368FINAL");
  store_.Delete();
  EXPECT_EQ(store_.Read(), "");

  // The record on disk is an older one of the same trade: it goes when its
  // replacement cannot be stored (here: no key to encipher it with).
  ASSERT_TRUE(store_.Write("0368OLD"));
  // Appending changes only the file; the empty key takes effect with the load that follows.
  sim::AppendOperatorSettings(folder_ / "operator.xml", "<AmbrixResultKey></AmbrixResultKey>");
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
  EXPECT_FALSE(store_.Write("0368NEW"));
  EXPECT_FALSE(fs::exists(folder_ / "state" / "ComResult"));
  EXPECT_EQ(store_.Read(), "0368NEW");
}

TEST_F(ResultStoreTest, WithoutKeyOrFolderNothingReachesTheDisk) {
  sim::AppendOperatorSettings(folder_ / "operator.xml", "<AmbrixResultKey></AmbrixResultKey>");
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
  EXPECT_FALSE(store_.Write("0368NO KEY"));
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(store_.Read(), "0368NO KEY");

  // SetRoot is not called here, so the store has no path, yet it still keeps the refused record
  // for Read.
  ambrix::ResultStore rootless;
  EXPECT_EQ(rootless.File(), fs::path());
  EXPECT_FALSE(rootless.CanWrite());
  EXPECT_FALSE(rootless.Write("0368NO FOLDER"));
  EXPECT_EQ(rootless.Read(), "0368NO FOLDER");
}

TEST_F(ResultStoreTest, ProbeUsesAUniqueNameAndLeavesNothingBehind) {
  const fs::path someones = folder_ / "state" / "test";
  // Occupies a plausible probe name: the probe must neither overwrite nor remove a file it did not
  // create.
  std::ofstream(someones) << "someone's file";
  EXPECT_TRUE(store_.CanWrite());
  EXPECT_EQ(Names(), std::set<std::string>{"test"});
  EXPECT_EQ(Bytes(someones), "someone's file");

  ambrix::ResultStore missing;
  missing.SetRoot((folder_ / "no such folder").string() + "/");
  EXPECT_FALSE(missing.CanWrite());
}

}  // namespace
