#pragma once
// The key A of an M1 card's data sectors, derived from the card's 4-byte
// serial at detection. The rule is the card issuer's: the first 6 bytes of
// 2-key triple-DES ECB, under the issuer's root key (AmbrixM1KeyRoot), of the
// serial followed by its complement. Any thread may call it.
#include <string>

namespace ambrix {

// 12 upper-case hex digits; "" when the serial is not 8 hex digits or the
// settings hold no valid root key.
std::string DeriveM1Key(const std::string& serial);

}  // namespace ambrix
