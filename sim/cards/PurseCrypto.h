#pragma once
// The e-purse cryptography of the simulated CPU card and the simulated
// front-end (the host that authorises loads):
//   session key   3DES-ECB(K16, random4 || counter2 || tail2)
//   MAC           single-DES CBC, IV 0, over data || 80 00.. (always
//                 padded), first 4 bytes
//   TAC key       left half XOR right half of the TAC key
// and the messages each MAC covers. Keys are 16 bytes (2-key triple DES).
#include <cstdint>

#include "SimHex.h"

namespace sim {

Bytes Des3EcbEncrypt(const Bytes& key16, const Bytes& block8);
Bytes PurseMac(const Bytes& key8, const Bytes& data);
Bytes SessionKey(const Bytes& key16, const Bytes& random4, const Bytes& counter2, const Bytes& tail2);
Bytes TacKey(const Bytes& key16);

Bytes Be32(uint32_t value);
Bytes Be16(uint16_t value);
uint32_t ReadBe32(const uint8_t* bytes);
Bytes Concat(std::initializer_list<Bytes> parts);

// A load (transaction type 02): what both sides bind into MAC1, MAC2, TAC.
struct LoadValues {
  uint32_t balance = 0;  // before the load, cents
  uint32_t amount = 0;
  uint16_t onlineCounter = 0;  // before the load
  Bytes random;                // 4, the card's
  Bytes terminalId;            // 6
  Bytes date;                  // 4, BCD yyyymmdd
  Bytes time;                  // 3, BCD hhmmss
};
Bytes LoadSessionKey(const Bytes& loadKey, const LoadValues& v);
Bytes LoadMac1(const Bytes& sessionKey, const LoadValues& v);
Bytes LoadMac2(const Bytes& sessionKey, const LoadValues& v);
Bytes LoadTac(const Bytes& tacKey16, const LoadValues& v);

// A purchase (transaction type 06).
struct PurchaseValues {
  uint32_t amount = 0;
  uint16_t offlineCounter = 0;  // before the purchase
  Bytes random;                 // 4, the card's
  Bytes terminalId;             // 6
  Bytes terminalSequence;       // 4
  Bytes date;                   // 4
  Bytes time;                   // 3
};
Bytes PurchaseSessionKey(const Bytes& purchaseKey, const PurchaseValues& v);
Bytes PurchaseMac1(const Bytes& sessionKey, const PurchaseValues& v);
Bytes PurchaseMac2(const Bytes& sessionKey, const PurchaseValues& v);
Bytes PurchaseTac(const Bytes& tacKey16, const PurchaseValues& v);

}  // namespace sim
