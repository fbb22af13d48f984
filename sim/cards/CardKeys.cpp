/*
 * Reads the four card keys from hex settings, throwing at the first unusable one, and derives an
 * M1 sector key from a root key and a card serial.
 */
#include "CardKeys.h"

#include <stdexcept>

#include "PurseCrypto.h"
#include "platform/settings/OperatorSettings.h"

namespace sim {
namespace {

Bytes Key(const platform::OperatorSettings& settings, const char* name) {
  const std::string hex = settings.GetOr(name, "");
  Bytes key;
  // Bad hex leaves the key empty, so the length check below reports it like a missing or short
  // one, by setting name.
  try {
    key = FromHex(hex);
  } catch (const std::invalid_argument&) {
  }
  if (key.size() != 16) throw std::invalid_argument(std::string("card keys: no valid ") + name);
  return key;
}

}  // namespace

CardKeys CardKeys::FromSettings(const platform::OperatorSettings& settings) {
  return {Key(settings, "CardLoadKey"), Key(settings, "CardPurchaseKey"), Key(settings, "CardTacKey"),
          Key(settings, "M1KeyRoot")};
}

Bytes M1SectorKey(const Bytes& root16, const Bytes& uid4) {
  if (uid4.size() != 4) throw std::invalid_argument("M1 key: the serial is 4 bytes");
  // Serial 01020304 gives 01020304FEFDFCFB, exactly one 8-byte DES block.
  Bytes block(uid4);
  for (uint8_t b : uid4) block.push_back(static_cast<uint8_t>(~b));
  const Bytes out = Des3EcbEncrypt(root16, block);
  return Bytes(out.begin(), out.begin() + 6);
}

}  // namespace sim
