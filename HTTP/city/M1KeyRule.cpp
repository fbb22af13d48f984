/*
 * Derives a card's key from its serial and a root key held in the operator settings. DeriveM1Key
 * gets a copy of the root through CurrentRoot, which loads the settings on first use, and then
 * enciphers a single 8-byte block outside the lock; LoadM1KeySettings replaces the root for later
 * calls.
 */
#include "city/M1KeyRule.h"

#include <cryptopp/des.h>
#include <cryptopp/secblock.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/settings/OperatorSettings.h"
#include "terminal/MyRunTimeError.h"

namespace {

struct RootKey {
  bool valid = false;
  CryptoPP::SecByteBlock key{CryptoPP::DES_EDE2::DEFAULT_KEYLENGTH};
};

// Guards g_loaded and g_root; LoadLocked expects it to be held.
std::mutex g_mutex;
bool g_loaded = false;
RootKey g_root;

bool DecodeHex(const std::string& hex, unsigned char* out, std::size_t count) {
  if (hex.size() != 2 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    for (std::size_t j = 0; j < 2; ++j) {
      const unsigned char c = static_cast<unsigned char>(hex[2 * i + j]);
      if (!std::isxdigit(c)) return false;
      value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    out[i] = static_cast<unsigned char>(value);
  }
  return true;
}

void LoadLocked(const platform::OperatorSettings& settings) {
  RootKey loaded;
  loaded.valid = DecodeHex(settings.GetOr("M1KeyRoot", {}), loaded.key.data(), loaded.key.size());
  g_root = loaded;
  // Set even when the root is absent or malformed, so the settings aren't read again until
  // LoadM1KeySettings is called.
  g_loaded = true;
}

RootKey CurrentRoot() {
  std::lock_guard lock(g_mutex);
  if (!g_loaded) LoadLocked(platform::OperatorSettings::LoadFromApplicationFolder());
  return g_root;
}

}  // namespace

std::string DeriveM1Key(const std::string& serial) {
  unsigned char block[8];
  if (!DecodeHex(serial, block, 4)) throw MyRunTimeError(840002);
  const RootKey root = CurrentRoot();
  if (!root.valid) throw MyRunTimeError(840002);
  // Serial 01020304 fills the block as 01020304FEFDFCFB.
  for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<unsigned char>(~block[i]);
  CryptoPP::DES_EDE2::Encryption cipher(root.key.data(), root.key.size());
  cipher.ProcessBlock(block);
  char text[13];
  // Each write ends in a null that the next one overwrites; 12 digits and the last null fill the
  // 13 characters.
  for (int i = 0; i < 6; ++i) std::snprintf(text + 2 * i, 3, "%02X", block[i]);
  return text;
}

void LoadM1KeySettings(const platform::OperatorSettings& settings) {
  std::lock_guard lock(g_mutex);
  LoadLocked(settings);
}
