#pragma once
// The key A of an M1 card's data sectors, derived from the card's 4-byte
// serial when the card is found. The rule is the card issuer's: the first 6
// bytes of 2-key triple-DES ECB, under the root key "M1KeyRoot" (32 hex
// digits) of the operator settings, of the serial followed by its complement.
// The root key is read from "operator.xml" of the application folder on
// first use. Any thread may call these.
#include <string>

namespace platform {
class OperatorSettings;
}

// 12 upper-case hex digits. Throws MyRunTimeError(840002) when the serial is
// not 8 hex digits or the settings hold no valid root key (the card cannot be
// read without it).
std::string DeriveM1Key(const std::string& serial);

// Takes the root key from `settings` from now on (tests, or a reload).
void LoadM1KeySettings(const platform::OperatorSettings& settings);
