/*
 * Derives the keys and computes the four-byte codes that prove purse loads and purchases.
 * SessionKey encrypts the card's random, a counter and a tail into an eight-byte key, and PurseMac
 * runs over a message under that key; transaction codes instead use a key folded by TacKey. The
 * load and purchase functions only fix which fields go into each message and in what order. Both
 * sides must build identical bytes, so reordering a field breaks agreement. Nothing here keeps
 * state.
 */
#include "PurseCrypto.h"

#include <cryptopp/des.h>
#include <cryptopp/modes.h>

#include <stdexcept>

namespace sim {
namespace {

constexpr uint8_t kLoad = 0x02;
constexpr uint8_t kPurchase = 0x06;

void RequireSize(const Bytes& bytes, std::size_t size, const char* what) {
  if (bytes.size() != size) throw std::invalid_argument(std::string("purse crypto: wrong size of ") + what);
}

}  // namespace

Bytes Des3EcbEncrypt(const Bytes& key16, const Bytes& block8) {
  RequireSize(key16, 16, "key");
  RequireSize(block8, 8, "block");
  Bytes out(block8);
  CryptoPP::DES_EDE2::Encryption cipher(key16.data(), key16.size());
  cipher.ProcessBlock(out.data());
  return out;
}

// The 80 byte is added even to data that already fills its blocks: 8 bytes grow to 16, 15 to 16,
// and 18 to 24. Zeros alone would not show where the data ended.
Bytes PurseMac(const Bytes& key8, const Bytes& data) {
  RequireSize(key8, 8, "MAC key");
  Bytes padded(data);
  padded.push_back(0x80);
  while (padded.size() % 8 != 0) padded.push_back(0x00);
  CryptoPP::DES::Encryption des(key8.data(), key8.size());
  // CBC by hand: each block is XORed into the previous result and encrypted in place, starting
  // from zeros.
  uint8_t chain[8] = {};
  for (std::size_t at = 0; at < padded.size(); at += 8) {
    for (int i = 0; i < 8; ++i) chain[i] ^= padded[at + i];
    des.ProcessBlock(chain);
  }
  return Bytes(chain, chain + 4);
}

// The parts add up to 4+2+2 = 8 bytes, exactly one cipher block, so the result can serve directly
// as a PurseMac key.
Bytes SessionKey(const Bytes& key16, const Bytes& random4, const Bytes& counter2, const Bytes& tail2) {
  RequireSize(random4, 4, "random");
  RequireSize(counter2, 2, "counter");
  RequireSize(tail2, 2, "tail");
  return Des3EcbEncrypt(key16, Concat({random4, counter2, tail2}));
}

Bytes TacKey(const Bytes& key16) {
  RequireSize(key16, 16, "TAC key");
  Bytes key(8);
  for (int i = 0; i < 8; ++i) key[i] = key16[i] ^ key16[8 + i];
  return key;
}

Bytes Be32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

Bytes Be16(uint16_t value) { return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}; }

uint32_t ReadBe32(const uint8_t* bytes) {
  // The casts matter: a byte promotes to int, and shifting one of 0x80 or more by 24 would reach
  // the sign bit.
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes LoadSessionKey(const Bytes& loadKey, const LoadValues& v) {
  return SessionKey(loadKey, v.random, Be16(v.onlineCounter), {0x80, 0x00});
}

// Covers the balance but neither date nor time, so it can be computed while those are still empty.
Bytes LoadMac1(const Bytes& sessionKey, const LoadValues& v) {
  return PurseMac(sessionKey, Concat({Be32(v.balance), Be32(v.amount), {kLoad}, v.terminalId}));
}

Bytes LoadMac2(const Bytes& sessionKey, const LoadValues& v) {
  return PurseMac(sessionKey, Concat({Be32(v.amount), {kLoad}, v.terminalId, v.date, v.time}));
}

Bytes LoadTac(const Bytes& tacKey16, const LoadValues& v) {
  // Expects the balance from before the load and adds the amount here: 1000 and 5000 put 6000 in
  // the message. Passing an updated balance would count the amount twice. The counter is also the
  // one from before.
  return PurseMac(TacKey(tacKey16), Concat({Be32(v.balance + v.amount), Be16(v.onlineCounter), Be32(v.amount),
                                            {kLoad}, v.terminalId, v.date, v.time}));
}

Bytes PurchaseSessionKey(const Bytes& purchaseKey, const PurchaseValues& v) {
  // Checked before the slice below, which needs at least two bytes. Only the last two enter the
  // key: sequence 00 00 01 2C gives the tail 01 2C.
  RequireSize(v.terminalSequence, 4, "terminal sequence");
  return SessionKey(purchaseKey, v.random, Be16(v.offlineCounter),
                    Bytes(v.terminalSequence.begin() + 2, v.terminalSequence.end()));
}

Bytes PurchaseMac1(const Bytes& sessionKey, const PurchaseValues& v) {
  return PurseMac(sessionKey, Concat({Be32(v.amount), {kPurchase}, v.terminalId, v.date, v.time}));
}

// The message is only the amount; the random, counter and sequence tail count through the session
// key.
Bytes PurchaseMac2(const Bytes& sessionKey, const PurchaseValues& v) { return PurseMac(sessionKey, Be32(v.amount)); }

// Takes in the whole terminal sequence but, unlike LoadTac, neither balance nor counter.
Bytes PurchaseTac(const Bytes& tacKey16, const PurchaseValues& v) {
  return PurseMac(TacKey(tacKey16),
                  Concat({Be32(v.amount), {kPurchase}, v.terminalId, v.terminalSequence, v.date, v.time}));
}

}  // namespace sim
