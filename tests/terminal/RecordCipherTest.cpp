/*
 * Checks AES in CBC mode with padding, first through functions that take key and IV directly, then
 * through the record functions that use the operator's settings. LoadRecordCipherSettings has to
 * run before a record is enciphered or deciphered, so the fixture calls it before each test and
 * UseKey calls it again after rewriting the settings. Fixed cipher texts pin the format, round
 * trips cover the lengths, and the remaining tests expect exceptions for damaged text and unusable
 * keys.
 */
#include <gtest/gtest.h>

#include <cryptopp/cryptlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"
#include "terminal/RecordCipher.h"

namespace {

// Takes the digits in pairs and drops a lone last one, so 2b7 gives the single byte 0x2b. A pair
// such as zz makes std::stoi throw.
std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned matters here: as a signed char, 0xde would be negative and index before the digits.
  // As it is, 13 and 14 give "de".
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

class RecordCipherTest : public testing::Test {
 protected:
  void SetUp() override { LoadRecordCipherSettings(platform::OperatorSettings::LoadFromApplicationFolder()); }

  // Operator settings with these two values (an absent one is left out).
  void UseKey(const char* key, const char* iv) {
    std::ofstream file(folder_ / "operator.xml");
    file << "<operator>";
    // A null pointer leaves the element out while an empty text writes an empty element, so both
    // cases can be tested.
    if (key) file << "<RecordCipherKey>" << key << "</RecordCipherKey>";
    if (iv) file << "<RecordCipherIv>" << iv << "</RecordCipherIv>";
    file << "</operator>";
    // Closing flushes the text to disk; the load on the next line could otherwise read an
    // incomplete file.
    file.close();
    LoadRecordCipherSettings(platform::OperatorSettings::LoadFromApplicationFolder());
  }

  // As a member it exists before SetUp loads the settings and lasts until the test is over.
  testing_support::TestAppFolder folder_;
};

TEST(AesCbc, MatchesTheStandardVectorAndPadsAFullBlock) {
  // CBC-AES128 vector of NIST SP 800-38A, first block.
  const std::string key = Unhex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
  // The parameters only point into the two strings, which must outlive every call that uses them.
  // The key size of 16 bytes selects AES-128.
  const AesCbcParams params{reinterpret_cast<const unsigned char*>(key.data()),
                            reinterpret_cast<const unsigned char*>(iv.data()), key.size()};
  const std::string cipher = AesCbcEncrypt(Unhex("6bc1bee22e409f96e93d7e117393172a"), params);
  // A full block of 16 bytes gets a whole block of padding, hence 32. The vector covers the first
  // 16 bytes; the padding block is checked by the decryption.
  ASSERT_EQ(cipher.size(), 32u);
  EXPECT_EQ(Hex(cipher.substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");
  EXPECT_EQ(Hex(AesCbcDecrypt(cipher, params)), "6bc1bee22e409f96e93d7e117393172a");
}

TEST(AesCbc, MatchesAnIndependentImplementationWithPadding) {
  // openssl enc -aes-128-cbc over the 13 bytes "sample record".
  const std::string key = Unhex("000102030405060708090a0b0c0d0e0f");
  const std::string iv = Unhex("f0e0d0c0b0a090807060504030201000");
  const AesCbcParams params{reinterpret_cast<const unsigned char*>(key.data()),
                            reinterpret_cast<const unsigned char*>(iv.data()), key.size()};
  // 13 bytes and 3 of padding fill exactly one block.
  EXPECT_EQ(Hex(AesCbcEncrypt("sample record", params)), "de825cc21c159d841328031e7cd75cf1");
}

TEST_F(RecordCipherTest, UsesTheOperatorsKeyAndIv) {
  // openssl enc -aes-128-cbc -K 5A1C39E07B4D8F2261A3C05E9D17B84F
  //   -iv C2E4F60819A3B5D7E9F1032547698ABC: the sample settings' key and IV.
  const struct {
    std::string plain;
    const char* cipher;
  } rows[] = {
      {"1311 record", "229df63f284a36bfa7213880892f03d1"},
      {"0123456789abcdef0123", "b8a8a3ffa7080b6c08c7e757a8a22a44b2b2e28d4671ee372c84596e3621eecd"},  // two blocks: CBC
  };
  for (const auto& row : rows) {
    // Both directions are held against a fixed text, because a round trip alone would hide an
    // error they share.
    EXPECT_EQ(Hex(EncryptRecord(row.plain)), row.cipher) << row.plain;
    EXPECT_EQ(DecryptRecord(Unhex(row.cipher)), row.plain);
  }
}

TEST_F(RecordCipherTest, CipherTextIsPaddedToTheNextWholeBlock) {
  // The size is (n / 16 + 1) * 16, so padding is added even to whole blocks: 15 gives 16, 16 gives
  // 32, and 1000 gives 63 * 16 = 1008.
  const std::vector<std::pair<std::size_t, std::size_t>> sizes = {{0, 16}, {1, 16},  {15, 16}, {16, 32},
                                                                  {17, 32}, {31, 32}, {32, 48}, {1000, 1008}};
  for (const auto& [plain, cipher] : sizes) EXPECT_EQ(EncryptRecord(std::string(plain, 'r')).size(), cipher) << plain;
}

TEST_F(RecordCipherTest, IsDeterministicAndReadsBackAnyBytes) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20251217);
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u, 4096u}) {
    std::string record(length, '\0');
    // Zero bytes and values above 0x7F can occur, so the record has to be handled by its length
    // and not as terminated text.
    for (auto& c : record) c = static_cast<char>(random() & 0xFF);
    const std::string cipher = EncryptRecord(record);
    EXPECT_EQ(EncryptRecord(record), cipher);  // fixed IV
    EXPECT_EQ(DecryptRecord(cipher), record) << length;
  }
}

TEST_F(RecordCipherTest, RefusesCutOrBadlyPaddedText) {
  const std::string cipher = EncryptRecord(std::string(20, 'x'));
  ASSERT_EQ(cipher.size(), 32u);
  // The lengths 0, 31 and 33 are refused, since cipher text is at least one block and a whole
  // number of blocks.
  EXPECT_THROW(DecryptRecord(""), CryptoPP::Exception);
  EXPECT_THROW(DecryptRecord(cipher.substr(0, 31)), CryptoPP::Exception);
  EXPECT_THROW(DecryptRecord(cipher + "x"), CryptoPP::Exception);
  // The first block of a full-block record deciphers to that record's bytes,
  // which end in an invalid padding: 0, 17, and 4 bytes not all 04.
  for (const std::string& tail : {std::string(1, '\0'), std::string(1, '\x11'), std::string("\x05\x04\x04\x04")}) {
    // Filled to exactly 16 bytes, so that the real padding lies in the second block and the cut
    // removes it. The tail then stands where padding is expected.
    const std::string block = std::string(16 - tail.size(), 'p') + tail;
    EXPECT_THROW(DecryptRecord(EncryptRecord(block).substr(0, 16)), CryptoPP::Exception) << Hex(tail);
  }
}

TEST_F(RecordCipherTest, ADifferentKeyCannotReadTheRecord) {
  const std::string cipher = EncryptRecord("1311 record");
  UseKey("00112233445566778899aabbccddeeff", "ffeeddccbbaa99887766554433221100");
  EXPECT_NE(EncryptRecord("1311 record"), cipher);
  // A wrong key can by chance produce a valid padding, for instance a last byte of 01, and then
  // nothing is thrown. Both outcomes are accepted as long as the record does not come back.
  try {
    EXPECT_NE(DecryptRecord(cipher), "1311 record");
  } catch (const CryptoPP::Exception&) {
    // most often the padding does not verify
  }
}

TEST_F(RecordCipherTest, WithoutAValidKeyNothingIsEnciphered) {
  // Either value alone is enough to spoil the pair. The IV of the last row has the right 32
  // characters, but the last one is a space.
  const std::vector<std::pair<const char*, const char*>> broken = {
      {nullptr, "ffeeddccbbaa99887766554433221100"},
      {"00112233445566778899aabbccddeeff", nullptr},
      {"", ""},
      {"00112233445566778899aabbccddeef", "ffeeddccbbaa99887766554433221100"},    // 31 digits
      {"00112233445566778899aabbccddeeff00", "ffeeddccbbaa99887766554433221100"},  // 34 digits
      {"00112233445566778899aabbccddeefg", "ffeeddccbbaa99887766554433221100"},   // not hex
      {"00112233445566778899aabbccddeeff", "ffeeddccbbaa9988776655443322110 "},
  };
  for (const auto& [key, iv] : broken) {
    // Loading broken settings does not throw; the refusal comes at the first use. The valid key
    // loaded by SetUp must no longer be in effect by then.
    UseKey(key, iv);
    EXPECT_THROW(EncryptRecord("1311 record"), std::runtime_error) << (key ? key : "(none)");
    // The text is one whole block, so its length is not the reason for the refusal.
    // CryptoPP::Exception does not derive from std::runtime_error, so an error from the cipher
    // itself would not pass here.
    EXPECT_THROW(DecryptRecord(std::string(16, 'c')), std::runtime_error);
  }
}

}  // namespace
