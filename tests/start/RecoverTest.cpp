// What the next start makes of a folder an update left behind: before the
// commit the old pair comes back, after it the new pair stays, and a program
// without a version gets its backup back before anything is cleaned.
#include <gtest/gtest.h>

#include "InstallTransaction.h"
#include "StartFixture.h"

namespace start_test {
namespace {

using Files = std::map<std::string, std::string>;

// The test clears the fixture's own files first, so a file left out of `before` does not exist
// when recovery starts, and one left out of `after` must be gone.
struct Row {
  const char* name;
  Files before;  // file name -> bytes ("update.journal" included)
  Files after;   // the whole folder afterwards, but for operator.xml
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failing row would be printed as raw object bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// kRows copies these strings while it is being built. Dynamic initialisation runs from top to
// bottom within a source file, so they have to stay above the table.
const std::string kOldMain = OldMain();
const std::string kOldCore = OldCore();
const std::string kNewMain = NewMain();
const std::string kNewCore = NewCore();
const std::string kGarbage = "not a program";
// One line for each file: name, new version, and 1 if the file existed before the update or 0 if
// it did not. The row with a 0 expects the library to be removed, as there is no older one to
// bring back.
const std::string kBothJournal = "TarvoClient\t1.0.0.2\t1\nlibHTTP.so\t1.0.0.2\t1\n";

const Row kRows[] = {
    {"KilledBetweenBackupAndReplace",
     {{"TarvoClient.bk", kOldMain}, {"TarvoClient.uc", kNewMain}, {"libHTTP.so", kOldCore}, {"update.journal", kBothJournal}},
     {{"TarvoClient", kOldMain}, {"TarvoClient.uc", kNewMain}, {"libHTTP.so", kOldCore}}},
    {"KilledWithTheNewProgramBesideTheOldLibrary",
     {{"TarvoClient", kNewMain}, {"TarvoClient.bk", kOldMain}, {"libHTTP.so", kOldCore},
      {"libHTTP.so.uc", kNewCore}, {"update.journal", kBothJournal}},
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kOldCore}, {"libHTTP.so.uc", kNewCore}}},
    {"KilledBeforeTheCommitWithEveryFileInPlace",
     {{"TarvoClient", kNewMain}, {"TarvoClient.bk", kOldMain}, {"libHTTP.so", kNewCore},
      {"libHTTP.so.bk", kOldCore}, {"update.journal", kBothJournal}},
     {{"TarvoClient", kNewMain}, {"TarvoClient.bk", kOldMain}, {"libHTTP.so", kNewCore},
      {"libHTTP.so.bk", kOldCore}}},
    {"KilledAfterTheCommit",
     {{"TarvoClient", kNewMain}, {"libHTTP.so", kNewCore}, {"libHTTP.so.bk", kOldCore}},
     {{"TarvoClient", kNewMain}, {"libHTTP.so", kNewCore}, {"libHTTP.so.bk", kOldCore}}},
    {"ProgramMissingBesideItsBackup",
     {{"TarvoClient.bk", kOldMain}, {"libHTTP.so", kOldCore}},
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kOldCore}}},
    {"ProgramWithoutVersionBesideItsBackup",
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kGarbage}, {"libHTTP.so.bk", kOldCore}},
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kOldCore}}},
    {"BackupWithoutVersionIsNotRestored",
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kGarbage}, {"libHTTP.so.bk", kGarbage + "!"}},
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kGarbage}, {"libHTTP.so.bk", kGarbage + "!"}}},
    {"LibraryThatWasMissingComesOutAgain",
     {{"TarvoClient", kOldMain}, {"libHTTP.so", kNewCore}, {"TarvoClient.uc", kNewMain},
      {"update.journal", "libHTTP.so\t1.0.0.2\t0\nTarvoClient\t1.0.0.2\t1\n"}},
     {{"TarvoClient", kOldMain}, {"TarvoClient.uc", kNewMain}}},
    {"JournalNamingOtherFilesIsIgnored",
     {{"TarvoClient", kNewMain}, {"libHTTP.so", kOldCore}, {"operator.bk", kOldMain},
      {"update.journal", "../operator\t1.0.0.2\t1\n"}},
     {{"TarvoClient", kNewMain}, {"libHTTP.so", kOldCore}, {"operator.bk", kOldMain}}},
};

class RecoverTest : public StartTest, public testing::WithParamInterface<Row> {};

TEST_P(RecoverTest, LeavesOneWholePair) {
  const Row& row = GetParam();
  // Takes out what the StartTest constructor installed. Otherwise rows with a missing program
  // would find the old one in place.
  for (const char* name : {"TarvoClient", "libHTTP.so", "retry.xml"}) Install(name, std::nullopt);
  for (const auto& [name, bytes] : row.before) Install(name, bytes);
  InstallTransaction::Recover(folder_.Path(), {"TarvoClient", "libHTTP.so"});
  Files after;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    const std::string name = entry.path().filename().string();
    // The settings file comes from the fixture and is in no row. An unreadable file is recorded as
    // "?", which matches none of the expected contents.
    if (name != "operator.xml") after[name] = Read(name).value_or("?");
  }
  EXPECT_EQ(after.size(), row.after.size());
  for (const auto& [name, bytes] : row.after) {
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not thousands of
    // program bytes. count() comes first because at() throws for a missing name.
    EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
  }
  for (const auto& [name, bytes] : after) EXPECT_TRUE(row.after.count(name)) << "unexpected " << name;
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so
// Row::name must follow that.
INSTANTIATE_TEST_SUITE_P(Folders, RecoverTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace start_test
