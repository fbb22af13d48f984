/*
 * Checks that EncryptResult and DecryptResult undo each other and give fixed bytes under the key
 * and IV of the loaded settings. Each test starts from the operator.xml in its test folder, and
 * one appends a short IV and loads it again. Both functions return a value that tests false when
 * the settings or the bytes cannot be used.
 */
#include <gtest/gtest.h>

#include <string>

#include "Ambrix/ControlSettings.h"
#include "Ambrix/ResultCipher.h"
#include "SimHex.h"
#include "SyntheticFirmware.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace {

// Known answers of AES-128-CBC with PKCS #7 padding under the sample's key
// and IV, from `openssl enc -aes-128-cbc -K <key> -iv <iv>`.
class ResultCipherTest : public testing::Test {
 protected:
  void SetUp() override { ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml")); }
  // The settings outlive a single test, so the defaults go back in for those that follow.
  void TearDown() override { ambrix::LoadControlSettings(platform::OperatorSettings{}); }

  static std::string Bytes(const std::string& hex) {
    const sim::Bytes bytes = sim::FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
  }

  testing_support::TestAppFolder folder_;
};

TEST_F(ResultCipherTest, MatchesKnownAnswers) {
  // Padding always adds bytes: the empty record becomes one block of 16, 16 characters become 32
  // bytes, and 28 characters are filled up with 4 to 32.
  const struct {
    std::string record;
    std::string cipher;
  } cases[] = {
      {"", "f1f2c978f40af38590ae28c64b27b4b2"},
      {"0123456789ABCDEF", "1544f2d3b51c06aecfc668ad64dcd49673c6f5494a64b439c941c43f26bddf5f"},
      {"0108000012345678901234567890", "a4ae98c5061a4fe8ea474d616fdf120e8c86d9a1d21a6fe269fc9c72f4f5372a"},
  };
  for (const auto& c : cases) {
    const auto cipher = ambrix::EncryptResult(c.record);
    ASSERT_TRUE(cipher) << c.record;
    EXPECT_EQ(*cipher, Bytes(c.cipher)) << c.record;
    EXPECT_EQ(ambrix::EncryptResult(c.record), cipher) << "the same bytes every time";
    EXPECT_EQ(ambrix::DecryptResult(*cipher), c.record);
  }
}

TEST_F(ResultCipherTest, CutOrForeignBytesDoNotDecipher) {
  const std::string whole = Bytes("1544f2d3b51c06aecfc668ad64dcd49673c6f5494a64b439c941c43f26bddf5f");
  EXPECT_FALSE(ambrix::DecryptResult(""));
  EXPECT_FALSE(ambrix::DecryptResult(whole.substr(0, 31)));  // not a multiple of 16
  // The first block alone deciphers to 0123456789ABCDEF, whose last byte is 46 hex, more than the
  // 16 a padding byte may hold.
  EXPECT_FALSE(ambrix::DecryptResult(whole.substr(0, 16)));  // no valid padding
  EXPECT_FALSE(ambrix::DecryptResult(std::string(32, 'x')));
}

TEST_F(ResultCipherTest, NoKeyNoRecord) {
  // Two bytes of IV where CBC needs 16: neither direction works, even for bytes that give the
  // empty record under the full settings.
  sim::AppendOperatorSettings(folder_ / "operator.xml", "<AmbrixResultIv>0011</AmbrixResultIv>");
  ambrix::LoadControlSettings(platform::OperatorSettings::Load(folder_ / "operator.xml"));
  EXPECT_FALSE(ambrix::EncryptResult("0108000012345678"));
  EXPECT_FALSE(ambrix::DecryptResult(Bytes("f1f2c978f40af38590ae28c64b27b4b2")));
}

}  // namespace
