#pragma once
// The keys of the simulated cards, from the operator settings the simulated
// peers share: the e-purse load, purchase and TAC keys (CardLoadKey,
// CardPurchaseKey, CardTacKey) and the M1 issuer's root key (M1KeyRoot),
// 32 hex digits each.
#include "SimHex.h"

namespace platform {
class OperatorSettings;
}

namespace sim {

struct CardKeys {
  Bytes load;
  Bytes purchase;
  Bytes tac;
  Bytes m1Root;

  // Throws std::invalid_argument when a key is missing or not 32 hex digits.
  static CardKeys FromSettings(const platform::OperatorSettings& settings);
};

// The data-sector key A of an M1 card: the first 6 bytes of 2-key triple-DES
// ECB, under the root key, of the 4-byte serial followed by its complement.
Bytes M1SectorKey(const Bytes& root16, const Bytes& uid4);

}  // namespace sim
