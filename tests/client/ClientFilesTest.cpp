/*
 * Checks how cfg.xml, the retry counter and the launcher file are read from disk, and how cfg.xml
 * is written. Each test works in its own application folder, puts raw bytes there with Write or
 * WriteCfgXml, and compares what the client functions make of them. Much of it pins the results
 * for missing or malformed files, which are part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ClientFiles.h"
#include "platform/fs/AppFolder.h"
#include "support/TestAppFolder.h"

namespace {

void Write(const std::filesystem::path& file, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a test reads it.
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const std::filesystem::path& file) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadWholeFile(file, bytes));
  return bytes;
}

class ClientFilesTest : public testing::Test {
 protected:
  testing_support::TestAppFolder folder_{false};
  // Built from folder_, so it must stay declared after it.
  std::filesystem::path cfg_ = folder_ / "cfg.xml";
};

TEST_F(ClientFilesTest, CfgXmlIsWrittenByteForByte) {
  ASSERT_TRUE(WriteCfgXml(cfg_, CfgValues{1, "重庆"}));
  // Each Chinese character takes two GBK bytes: D6 D8 and C7 EC for the two of this city.
  EXPECT_EQ(Read(cfg_), "<?xml version=\"1.0\"?>\n<autosys>1</autosys>\n<cityname>\xD6\xD8\xC7\xEC</cityname>\n");
  // Any non-zero value is written as 1; the city is stored as its GBK bytes.
  ASSERT_TRUE(WriteCfgXml(cfg_, CfgValues{-7, "深圳"}));
  EXPECT_EQ(Read(cfg_), "<?xml version=\"1.0\"?>\n<autosys>1</autosys>\n<cityname>\xC9\xEE\xDB\xDA</cityname>\n");
  ASSERT_TRUE(WriteCfgXml(cfg_, CfgValues{0, "绍兴"}));
  EXPECT_EQ(Read(cfg_), "<?xml version=\"1.0\"?>\n<autosys>0</autosys>\n<cityname>\xC9\xDC\xD0\xCB</cityname>\n");
}

TEST_F(ClientFilesTest, CfgXmlReadsWhatItWrote) {
  // The last value holds markup characters, so it comes back unchanged only if writing escapes
  // them and reading undoes it.
  for (const CfgValues& values : {CfgValues{1, "重庆"}, CfgValues{0, "深圳"}, CfgValues{1, "A&B<C>"}}) {
    ASSERT_TRUE(WriteCfgXml(cfg_, values));
    const CfgValues read = ReadCfgXml(cfg_);
    EXPECT_EQ(read.autosys, values.autosys);
    EXPECT_EQ(read.cityname, values.cityname);
  }
}

TEST_F(ClientFilesTest, CfgXmlDefaultsDependOnWhatIsMissing) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    int autosys;
    std::string city;
  };
  // Two defaults for autosys are told apart. Without a well-formed document it is 1, even where
  // the broken text holds a 0; in a document that parses but has no top-level autosys it is 0. A
  // missing city gives the default city in both situations. Numbers are read up to the first other
  // character, so 2x gives 2 and is not reduced to 1.
  const std::vector<Case> cases = {
      {"no file", nullptr, 1, "重庆"},
      {"not XML", "<autosys>0</autosys", 1, "重庆"},
      {"empty file", "", 1, "重庆"},
      {"no autosys", "<?xml version=\"1.0\"?>\n<cityname>深圳</cityname>\n", 0, "深圳"},
      {"autosys 0, no city", "<?xml version=\"1.0\"?>\n<autosys>0</autosys>\n", 0, "重庆"},
      {"non-numeric autosys", "<autosys>on</autosys><cityname>北京</cityname>", 0, "北京"},
      {"leading number", "<autosys>2x</autosys>", 2, "重庆"},
      {"first of several", "<autosys>0</autosys><cityname>深圳</cityname><autosys>1</autosys><cityname>北京</cityname>",
       0, "深圳"},
      {"inside another root", "<cfg><autosys>0</autosys><cityname>深圳</cityname></cfg>", 0, "重庆"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so a case with no content really runs without one.
    std::filesystem::remove(cfg_);
    if (c.content != nullptr) Write(cfg_, c.content);
    const CfgValues read = ReadCfgXml(cfg_);
    EXPECT_EQ(read.autosys, c.autosys) << c.name;
    EXPECT_EQ(read.cityname, c.city) << c.name;
  }
}

TEST_F(ClientFilesTest, CfgXmlWriteLeavesNoTemporaryFileBehind) {
  ASSERT_TRUE(WriteCfgXml(cfg_, CfgValues{}));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    (void)entry;
    ++files;
  }
  // The one entry is cfg.xml itself; a temporary file left beside it would make the count 2.
  EXPECT_EQ(files, 1);
  // The writer does not create missing folders but reports failure.
  EXPECT_FALSE(WriteCfgXml(folder_ / "missing-folder" / "cfg.xml", CfgValues{}));
}

TEST_F(ClientFilesTest, RetryCounterIsTheRetryElementReadAsAtoi) {
  const std::filesystem::path retry = folder_ / "retry.xml";
  EXPECT_EQ(ReadRetryCount(retry), 0);  // no file
  // Leading digits count and anything else gives 0. The last entry has an unfinished closing tag,
  // so its 9 is not used.
  const std::vector<std::pair<std::string, int>> cases = {
      {"<?xml version=\"1.0\"?>\n<retry>5</retry>\n", 5},
      {"<?xml version=\"1.0\"?>\n<retry>6</retry>\n", 6},
      {"<retry>12abc</retry>", 12},
      {"<retry>abc</retry>", 0},
      {"<retry></retry>", 0},
      {"<count>9</count>", 0},
      {"<retry>9</retry", 0},
  };
  for (const auto& [content, count] : cases) {
    Write(retry, content);
    EXPECT_EQ(ReadRetryCount(retry), count) << content;
  }
}

TEST_F(ClientFilesTest, LauncherIsDamagedUnlessItHasExactlyTheExpectedSize) {
  const std::filesystem::path launcher = folder_ / "Start";
  EXPECT_TRUE(IsLauncherFileDamaged(launcher, kLauncherSize));  // missing
  // One byte less, the exact size and one byte more: only the middle one passes.
  for (const std::uintmax_t size : {kLauncherSize - 1, kLauncherSize, kLauncherSize + 1}) {
    Write(launcher, std::string(size, 'x'));
    EXPECT_EQ(IsLauncherFileDamaged(launcher, kLauncherSize), size != kLauncherSize) << size;
  }
  std::filesystem::remove(launcher);
  std::filesystem::create_directory(launcher);
  // A fresh directory reports 4096 bytes on common Linux file systems, so a matching size alone
  // must not make it pass as the launcher.
  EXPECT_TRUE(IsLauncherFileDamaged(launcher, 4096));
}

}  // namespace
