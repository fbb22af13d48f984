/*
 * Checks how firmware files and terminal constants named in the operator settings are loaded and
 * validated. The fixture writes synthetic firmware into a temporary application folder and appends
 * the matching settings to operator.xml; the settings are then loaded, and the Init functions turn
 * files into command lists. A list comes out complete (390 commands for A, 168 packets for B) or
 * empty, and a fault in the data of one leaves the other alone. The order is fixed: files and XML
 * first, then LoadFromApplicationFolder, then the loaders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings/OperatorSettings.h"
#include "sim/terminal/SyntheticFirmware.h"
#include "support/TestAppFolder.h"
#include "terminal/FirmwareImages.h"
#include "terminal/TerminalConstants.h"

namespace {

// The value goes in as it is, without XML escaping, so it must not contain characters such as < or
// &.
std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// Each test gets its own folder and firmware. SetUp writes the image files and keeps the settings
// text that describes them in elements_, but operator.xml is not extended until Settings() is
// called, so a test can still move files or add elements first.
class FirmwareImagesTest : public testing::Test {
 protected:
  void SetUp() override { elements_ = firmware_.WriteFiles(folder_.Path()); }

  // The sample settings, the synthetic firmware's, then `extra` on top.
  platform::OperatorSettings Settings(const std::string& extra = {}) {
    // The tests rely on a later element overriding an earlier one of the same name, which is how
    // extra replaces a file name or digest. Each call appends again, so a second call in one test
    // would build on the first.
    sim::AppendOperatorSettings(folder_ / "operator.xml", elements_ + extra);
    return platform::OperatorSettings::LoadFromApplicationFolder();
  }

  struct Lists {
    std::vector<std::string> a, b;
  };
  Lists Load(const platform::OperatorSettings& settings) {
    // Both lists start with a leftover entry, so a loader that appends, or returns early without
    // clearing its output, is noticed.
    Lists lists{{"stale"}, {"stale"}};
    InitFirmwareImageApdu(lists.a, settings, folder_.Path());
    InitFirmwareImageFM15160(lists.b, settings, folder_.Path());
    return lists;
  }

  testing_support::TestAppFolder folder_;
  sim::SyntheticFirmware firmware_ = sim::SyntheticFirmware::Make(5);
  std::string elements_;
};

TEST_F(FirmwareImagesTest, BuildsBothListsFromFilesThatMatchTheirDigests) {
  const auto settings = Settings();
  const Lists lists = Load(settings);
  const auto a = LoadFirmwareDataA(settings, folder_.Path());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->area06, firmware_.area06);
  EXPECT_EQ(a->area00, firmware_.area00);
  EXPECT_EQ(a->check06, firmware_.check06);
  EXPECT_EQ(a->check00, firmware_.check00);
  // This form of std::equal takes its length from the first range alone, so the firmware's access
  // code must be at least as long as the loaded one.
  EXPECT_TRUE(std::equal(a->accessCode.begin(), a->accessCode.end(), firmware_.accessCode.begin()));
  // Ties the two stages together: the Init function must give exactly what the builder makes from
  // the separately loaded data.
  EXPECT_EQ(lists.a, BuildFirmwareListA(*a));
  EXPECT_EQ(lists.a.size(), 390u);

  const auto b = LoadFirmwareDataB(settings, folder_.Path());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->image, firmware_.imageB);
  EXPECT_EQ(b->value0A, firmware_.value0A);
  EXPECT_EQ(lists.b, BuildFirmwareListB(*b));
}

TEST_F(FirmwareImagesTest, TakesAbsoluteNamesAndDigestsInEitherCase) {
  std::string upper = sim::Sha256Hex(firmware_.imageB);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto moved = folder_ / "elsewhere.bin";
  // After the move the relative name from the fixture's settings leads nowhere, so list B can be
  // filled only if the absolute name is used as given.
  std::filesystem::rename(folder_ / "firmware-b.bin", moved);
  const Lists lists =
      Load(Settings(Element("FirmwareBFile", moved.string()) + Element("FirmwareBSha256", upper)));
  EXPECT_EQ(lists.b.size(), 168u);
}

TEST_F(FirmwareImagesTest, LeavesAListEmptyWhenItsDataIsNotAllValid) {
  std::string wrongDigest = sim::Sha256Hex(firmware_.imageB);
  // Changes one hex digit to a different one, which keeps the digest well formed but wrong.
  wrongDigest[10] = wrongDigest[10] == '0' ? '1' : '0';
  // A file of the wrong size whose digest matches.
  const sim::Bytes shortImage(firmware_.imageB.begin(), firmware_.imageB.end() - 1);
  {
    std::ofstream out(folder_ / "short.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(shortImage.data()), static_cast<std::streamsize>(shortImage.size()));
  }
  struct Case {
    const char* what;
    std::string settings;
    bool listA;
    bool listB;
  };
  // Each row spoils one thing and says which list survives. The digest cut to 62 digits is 31
  // bytes instead of 32. The image that is one byte short comes with its own correct digest, so
  // just the size check can refuse it. The access code needs 8 bytes, the check value 4 digits and
  // the 0A value 4 bytes.
  const Case cases[] = {
      {"digest of another file", Element("FirmwareBSha256", wrongDigest), true, false},
      {"digest cut short", Element("FirmwareBSha256", wrongDigest.substr(0, 62)), true, false},
      {"no such file", Element("FirmwareAFile", "missing.bin"), false, true},
      {"empty file name", Element("FirmwareAFile", ""), false, true},
      {"image one byte short", Element("FirmwareBFile", "short.bin") +
                                   Element("FirmwareBSha256", sim::Sha256Hex(shortImage)), true, false},
      {"access code of 7 bytes", Element("FirmwareAAccessCode", "00112233445566"), false, true},
      {"access code not hex", Element("FirmwareAAccessCode", "00112233445566GG"), false, true},
      {"check value of 3 digits", Element("FirmwareACheck00", "ABC"), false, true},
      {"0A value of 3 bytes", Element("FirmwareBValue0A", "008080"), true, false},
  };
  for (const Case& c : cases) {
    // A new folder for each row, because settings are appended: in a shared operator.xml the
    // faults of earlier rows would still apply.
    testing_support::TestAppFolder folder;
    // Without overwrite_existing the copy would throw on a file that the new folder already holds.
    std::filesystem::copy(folder_.Path(), folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    sim::AppendOperatorSettings(folder / "operator.xml", elements_ + c.settings);
    const auto settings = platform::OperatorSettings::LoadFromApplicationFolder();
    std::vector<std::string> a{"stale"}, b{"stale"};
    InitFirmwareImageApdu(a, settings, folder.Path());
    InitFirmwareImageFM15160(b, settings, folder.Path());
    EXPECT_EQ(a.size(), c.listA ? 390u : 0u) << c.what;
    EXPECT_EQ(b.size(), c.listB ? 168u : 0u) << c.what;
  }
}

TEST_F(FirmwareImagesTest, SampleSettingsNameNoImageThatExists) {
  // The shipped sample points at files that are not there: both lists stay empty.
  testing_support::TestAppFolder folder;
  const auto settings = platform::OperatorSettings::LoadFromApplicationFolder();
  std::vector<std::string> a{"stale"}, b{"stale"};
  InitFirmwareImageApdu(a, settings, folder.Path());
  InitFirmwareImageFM15160(b, settings, folder.Path());
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(b.empty());
}

// The record must be 6E80 followed by 128 bytes, 2 * 130 = 260 digits, and the pattern 13 bytes,
// 26 digits. Lower-case input is returned in upper case; a value of another length, with another
// start or with non-hex characters becomes an empty string instead of being cut or padded.
TEST(TerminalConstants, ReadsTheRecordAndThePatternAsFixedWidthHex) {
  testing_support::TestAppFolder folder;
  const auto sample = platform::OperatorSettings::LoadFromApplicationFolder();
  const TerminalConstants constants = LoadTerminalConstants(sample);
  EXPECT_EQ(constants.record.size(), 260u);
  EXPECT_TRUE(constants.record.starts_with("6E80"));
  EXPECT_EQ(constants.updatePattern.size(), 26u);

  const std::string body(256, 'a');
  struct Case {
    std::string record;
    std::string pattern;
    std::string wantRecord;
    std::string wantPattern;
  };
  // body is 256 digits, so dropping two gives a record of 129 bytes and adding "00" one of 131,
  // one byte on either side of the required 130.
  const Case cases[] = {
      {"6e80" + body, "0102030405060708090a0b0c0d", "6E80" + std::string(256, 'A'), "0102030405060708090A0B0C0D"},
      {"6E81" + body, "0102030405060708090A0B0C", "", ""},           // wrong tag; pattern of 12 bytes
      {"6E80" + body.substr(2), "0102030405060708090A0B0C0DXX", "", ""},  // 129 bytes; not hex
      {"6E80" + body + "00", "", "", ""},
  };
  for (const Case& c : cases) {
    // Truncating drops the sample's values, so an empty result cannot be hidden by a default from
    // the file. The stream is a temporary, destroyed at the end of this statement, so the text is
    // on disk before the settings are loaded below.
    std::ofstream(folder / "operator.xml", std::ios::trunc)
        << "<operator><TerminalRecord>" << c.record << "</TerminalRecord><TerminalUpdatePattern>" << c.pattern
        << "</TerminalUpdatePattern></operator>";
    const TerminalConstants loaded = LoadTerminalConstants(platform::OperatorSettings::LoadFromApplicationFolder());
    EXPECT_EQ(loaded.record, c.wantRecord) << c.record;
    EXPECT_EQ(loaded.updatePattern, c.wantPattern) << c.pattern;
  }
}

}  // namespace
