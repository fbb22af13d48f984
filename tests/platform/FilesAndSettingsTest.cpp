/*
 * Runs the file and settings helpers against real files: each test that writes makes a
 * TestAppFolder, puts its input there and reads the outcome back through the helpers or the file
 * system. The settings tests rely on that object making its folder the application folder while it
 * lives, since the loader they call takes no path.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/AppFolder.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace {

TEST(AppFolder, IsTheFolderOfTheProgramUnlessOverridden) {
  EXPECT_EQ(platform::ApplicationFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  // From here on the object redirects the application folder, so the check of the program's own
  // folder has to come first.
  testing_support::TestAppFolder folder;
  EXPECT_EQ(platform::ApplicationFolder(), folder.Path());
}

TEST(WriteFileAtomically, ReplacesTheWholeFileWithItsMode) {
  testing_support::TestAppFolder folder(false);
  const auto file = folder / "RESULT";
  ASSERT_TRUE(platform::WriteFileAtomically(file, "first version, longer", 0600));
  // Shorter than the first text and with a NUL inside: 6 letters, the NUL and x make 8 bytes. A
  // leftover tail or a stop at the NUL would show in the comparison.
  ASSERT_TRUE(platform::WriteFileAtomically(file, std::string("second\0x", 8), 0600));
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
  EXPECT_EQ(bytes, std::string("second\0x", 8));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the file itself is left: no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(WriteFileAtomically, FailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
  testing_support::TestAppFolder folder(false);
  EXPECT_FALSE(platform::WriteFileAtomically(folder / "missing" / "RESULT", "x"));
}

TEST(OperatorSettings, ReadsTheFlatElementList) {
  testing_support::TestAppFolder folder(false);
  // The stream is a temporary, closed at the end of this statement, so the text is written out
  // before the load.
  std::ofstream(folder / "operator.xml") << "<?xml version=\"1.0\"?>\n<operator><A>1</A><B></B><C> c </C></operator>";
  const auto settings = platform::OperatorSettings::LoadFromApplicationFolder();
  EXPECT_TRUE(settings.Loaded());
  EXPECT_EQ(settings.Get("A"), "1");
  EXPECT_EQ(settings.Get("B"), "");
  EXPECT_EQ(settings.Get("C"), " c ");
  EXPECT_EQ(settings.Get("D"), std::nullopt);
  EXPECT_EQ(settings.GetOr("D", "x"), "x");
}

TEST(OperatorSettings, MissingOrBrokenFileGivesAnEmptySet) {
  testing_support::TestAppFolder folder(false);
  EXPECT_FALSE(platform::OperatorSettings::LoadFromApplicationFolder().Loaded());
  // A is still open when the root closes, and its value must not survive the failed load.
  std::ofstream(folder / "operator.xml") << "<operator><A>1</operator>";
  const auto broken = platform::OperatorSettings::LoadFromApplicationFolder();
  EXPECT_FALSE(broken.Loaded());
  EXPECT_EQ(broken.Get("A"), std::nullopt);
}

TEST(OperatorSettings, SampleFileLoads) {
  EXPECT_TRUE(platform::OperatorSettings::Load(testing_support::SampleOperatorSettings()).Loaded());
}

}  // namespace
