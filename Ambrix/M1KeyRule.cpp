/*
 * Turns a card serial into a key text by encrypting a single 8-byte block. The settings are read
 * on each call, so a newly loaded root key applies from the next one.
 */
#include "Ambrix/M1KeyRule.h"

#include <cryptopp/des.h>

#include <cstdio>
#include <string>

#include "Ambrix/ControlSettings.h"

namespace ambrix {

std::string DeriveM1Key(const std::string& serial) {
  if (serial.size() != 8 || serial.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return {};
  unsigned char block[8];
  for (int i = 0; i < 4; ++i) {
    const unsigned value = static_cast<unsigned>(std::stoul(serial.substr(2 * i, 2), nullptr, 16));
    block[i] = static_cast<unsigned char>(value);
    // Serial byte 01 puts FE here; the cast drops the upper bits of the complement.
    block[4 + i] = static_cast<unsigned char>(~value);
  }
  const std::string root = CurrentSettings().m1KeyRoot;
  if (root.size() != CryptoPP::DES_EDE2::DEFAULT_KEYLENGTH) return {};
  CryptoPP::DES_EDE2::Encryption cipher(reinterpret_cast<const CryptoPP::byte*>(root.data()), root.size());
  cipher.ProcessBlock(block);
  char text[13];
  // Each call's terminating zero is overwritten by the next; the last one needs the 13th
  // character.
  for (int i = 0; i < 6; ++i) std::snprintf(text + 2 * i, 3, "%02X", block[i]);
  return text;
}

}  // namespace ambrix
