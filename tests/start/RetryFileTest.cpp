// The update-attempt counter: how it is read, its exact bytes, and how an
// update books its attempts in it.
#include <gtest/gtest.h>

#include "RetryFile.h"
#include "StartFixture.h"
#include "platform/fs/AppFolder.h"

namespace start_test {
namespace {

// A count is taken only from a root element named retry, the first if there are two, and is held
// between 0 and 99: 150 and a twenty-digit number both give 99, -3 gives 0. Anything unusable
// counts as 0.
TEST(RetryFile, ReadsTheLeadingDecimalValueWithinWhatTheFileHolds) {
  testing_support::TestAppFolder folder(false);
  const std::pair<std::optional<std::string>, int> rows[] = {
      {std::nullopt, 0},
      {"not xml <", 0},
      {"<?xml version=\"1.0\"?>\n<count>5</count>\n", 0},
      {"<?xml version=\"1.0\"?>\n<retry>5abc</retry>\n", 5},
      {"<retry>abc</retry>", 0},
      {"<retry>7</retry><retry>9</retry>", 7},
      {"<retry>99</retry>", 99},
      {"<retry>150</retry>", 99},
      {"<retry>-3</retry>", 0},
      {"<retry>99999999999999999999</retry>", 99},
  };
  for (const auto& [bytes, expected] : rows) {
    SCOPED_TRACE(bytes.value_or("(no file)"));
    // Without this the row that has no file would read a file left by an earlier row.
    std::filesystem::remove(folder / "retry.xml");
    if (bytes) {
      ASSERT_TRUE(platform::WriteFileAtomically(folder / "retry.xml", *bytes));
    }
    EXPECT_EQ(ReadRetryFile(folder / "retry.xml"), expected);
  }
}

TEST(RetryFile, WrittenAsTheXmlLibraryWritesItWithAtMostTwoDigits) {
  EXPECT_EQ(RetryFileBytes(1), "<?xml version=\"1.0\"?>\n<retry>1</retry>\n");
  EXPECT_EQ(RetryFileBytes(42), "<?xml version=\"1.0\"?>\n<retry>42</retry>\n");
  EXPECT_EQ(RetryFileBytes(100), "<?xml version=\"1.0\"?>\n<retry>99</retry>\n");
  // This folder has to start empty, because the last check counts its entries and expects just the
  // counter file.
  testing_support::TestAppFolder folder(false);
  ASSERT_TRUE(WriteRetryFile(folder / "retry.xml", 7));
  std::string bytes;
  // Reads the raw bytes, not through ReadRetryFile, whose tolerance would hide a change in the
  // format.
  ASSERT_TRUE(platform::ReadWholeFile(folder / "retry.xml", bytes));
  EXPECT_EQ(bytes, "<?xml version=\"1.0\"?>\n<retry>7</retry>\n");
  // Written whole through a renamed temporary file: nothing else is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(StartTest, FailedAttemptsCountUpAndStopAtNinetyNine) {
  const std::pair<const char*, const char*> rows[] = {
      {"<retry>0</retry>", "<?xml version=\"1.0\"?>\n<retry>1</retry>\n"},
      {"<retry>5</retry>", "<?xml version=\"1.0\"?>\n<retry>6</retry>\n"},
      {"<retry>98</retry>", "<?xml version=\"1.0\"?>\n<retry>99</retry>\n"},
      {"<retry>99</retry>", "<?xml version=\"1.0\"?>\n<retry>99</retry>\n"},
  };
  for (const auto& [before, after] : rows) {
    SCOPED_TRACE(before);
    Install("retry.xml", std::string(before));
    FailAtStep hook("replace:libHTTP.so");
    options_.updater.hook = &hook;
    // A failed update still exits with 0, because the launcher goes on to start the old client.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Read("retry.xml"), std::string(after));
    EXPECT_EQ(Read("TarvoClient"), OldMain());
  }
}

// Success neither adds to the old count nor clears it: 57 becomes 1, not 58 or 0.
TEST_F(StartTest, SuccessfulUpdateWritesOneWhateverTheCountWas) {
  Install("retry.xml", std::string("<retry>57</retry>"));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read("retry.xml"), std::string(kCounterAfterSuccess));
}

TEST_F(StartTest, UpdateNotNeededLeavesAMissingCounterMissing) {
  Install("retry.xml", std::nullopt);
  // Offers the versions already installed, so no attempt is made and no counter is created.
  server_.Offer({"1.0.0.1", OldMain()}, {"1.0.0.1", OldCore()});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Read("retry.xml").has_value());
}

}  // namespace
}  // namespace start_test
