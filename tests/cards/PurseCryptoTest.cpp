// Known answers computed apart from this code, with the openssl command line
// (des-ecb, des-ede, des-cbc with a zero IV over the padded data, the first
// 4 bytes of the last block taken by hand).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "CardKeys.h"
#include "PurseCrypto.h"

namespace {

using sim::Bytes;
using sim::FromHex;
using sim::ToHex;

const Bytes kLoadKey = FromHex("0123456789ABCDEFFEDCBA9876543210");
const Bytes kPurchaseKey = FromHex("7DD4FC5B3E3D48ADDBB83BDEC7F0453B");
const Bytes kTacKey = FromHex("6F3F6841FEF3BEEB5AAAA6C0AFC0AEC0");

// The values go in by position; the byte strings are 4, 6, 4 and 3 bytes long. The known answers
// below hold for exactly these values, so an edit here means computing them anew.
sim::LoadValues Load() {
  return {1000, 5000, 0x0005, FromHex("11223344"), FromHex("0A1B2C3D4E5F"), FromHex("20240229"), FromHex("101500")};
}

sim::PurchaseValues Purchase() {
  return {100,
          0x0009,
          FromHex("55667788"),
          FromHex("0A1B2C3D4E5F"),
          FromHex("00000102"),
          FromHex("20240229"),
          FromHex("101500")};
}

// The key given to Des3EcbEncrypt is one 8-byte key written twice. Encrypting, decrypting and
// encrypting again under the same key comes down to a single DES encryption, which is why the
// plain DES vector fits.
TEST(PurseCrypto, MacIsSingleDesCbcOverThePaddedData) {
  // The first block alone is the standard DES vector 85E813540F0AB405.
  EXPECT_EQ(ToHex(sim::Des3EcbEncrypt(FromHex("133457799BBCDFF1133457799BBCDFF1"), FromHex("0123456789ABCDEF"))),
            "85E813540F0AB405");
  // A full block still gets a block of padding.
  EXPECT_EQ(ToHex(sim::PurseMac(FromHex("133457799BBCDFF1"), FromHex("0123456789ABCDEF"))), "B8DF615C");
}

TEST(PurseCrypto, LoadValuesMatchTheKnownAnswers) {
  const sim::LoadValues v = Load();
  // Both MACs take this session key, so a wrong one fails three rows at once; the two TAC rows
  // start from kTacKey and do not depend on it.
  const Bytes session = sim::LoadSessionKey(kLoadKey, v);
  struct Case {
    const char* what;
    Bytes got;
    const char* expected;
  };
  // The expected TAC key is the exclusive or of the two halves of kTacKey: 6F3F6841FEF3BEEB with
  // 5AAAA6C0AFC0AEC0 gives 3595CE815133102B.
  const Case cases[] = {
      {"session key", session, "70B2062E7EABBAB6"},
      {"MAC1", sim::LoadMac1(session, v), "D7911BE9"},
      {"MAC2", sim::LoadMac2(session, v), "C8FB81E9"},
      {"TAC key", sim::TacKey(kTacKey), "3595CE815133102B"},
      {"TAC", sim::LoadTac(kTacKey, v), "CFF2C0F6"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.got), c.expected) << c.what;
}

TEST(PurseCrypto, PurchaseValuesMatchTheKnownAnswers) {
  const sim::PurchaseValues v = Purchase();
  const Bytes session = sim::PurchaseSessionKey(kPurchaseKey, v);
  EXPECT_EQ(ToHex(session), "B764C462B7C3F2A0");
  EXPECT_EQ(ToHex(sim::PurchaseMac1(session, v)), "9F799A47");
  EXPECT_EQ(ToHex(sim::PurchaseMac2(session, v)), "BE6DC280");
  EXPECT_EQ(ToHex(sim::PurchaseTac(kTacKey, v)), "DA632D5F");
}

TEST(PurseCrypto, EveryBoundValueChangesTheMacs) {
  const sim::LoadValues base = Load();
  const Bytes mac1 = sim::LoadMac1(sim::LoadSessionKey(kLoadKey, base), base);
  const Bytes mac2 = sim::LoadMac2(sim::LoadSessionKey(kLoadKey, base), base);
  const Bytes tac = sim::LoadTac(kTacKey, base);
  // Each change touches one value, in the byte strings the lowest bit of the last byte, so a value
  // used without its last byte would show up too.
  const std::function<void(sim::LoadValues&)> changes[] = {
      [](sim::LoadValues& v) { v.balance += 1; },        [](sim::LoadValues& v) { v.amount += 1; },
      [](sim::LoadValues& v) { v.onlineCounter += 1; },  [](sim::LoadValues& v) { v.random[3] ^= 1; },
      [](sim::LoadValues& v) { v.terminalId[5] ^= 1; },  [](sim::LoadValues& v) { v.date[3] ^= 1; },
      [](sim::LoadValues& v) { v.time[2] ^= 1; },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    sim::LoadValues v = base;
    changes[i](v);
    // The key is derived again from the changed values, so a value that enters only through the
    // session key still reaches the MACs. A difference in one of the three results is enough; the
    // test does not tell which of them binds which value.
    const Bytes session = sim::LoadSessionKey(kLoadKey, v);
    const bool changed = sim::LoadMac1(session, v) != mac1 || sim::LoadMac2(session, v) != mac2 ||
                         sim::LoadTac(kTacKey, v) != tac;
    EXPECT_TRUE(changed) << "change " << i;
  }
}

TEST(PurseCrypto, M1KeyIsTheFirstSixBytesOverSerialAndComplement) {
  EXPECT_EQ(ToHex(sim::M1SectorKey(FromHex("0AA9EA0DB9D8165586CA937A9F43B662"), FromHex("0A1B2C3D"))),
            "C563A36EC96F");
}

}  // namespace
