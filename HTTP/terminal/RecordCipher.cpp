/*
 * Encrypts and decrypts records with AES in CBC mode under one key and IV cached for the whole
 * process. EncryptRecord and DecryptRecord fetch a copy of the pair through CurrentKey, which
 * loads the settings on first use, and pass it to the AesCbc functions. A mutex guards the cache,
 * while the cipher work runs on the copy outside the lock. LoadRecordCipherSettings replaces the
 * pair for later calls.
 */
#include "terminal/RecordCipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>
#include <cryptopp/secblock.h>

#include <cctype>
#include <mutex>
#include <stdexcept>

#include "platform/settings/OperatorSettings.h"

namespace {

constexpr std::size_t kKeyLength = CryptoPP::AES::DEFAULT_KEYLENGTH;  // 16
// Two digits per byte, 2 * 16 = 32; it fits the IV too, since an AES block is also 16 bytes.
constexpr std::size_t kHexLength = 2 * kKeyLength;

struct CipherKey {
  bool valid = false;
  CryptoPP::SecByteBlock key{kKeyLength};
  CryptoPP::SecByteBlock iv{CryptoPP::AES::BLOCKSIZE};
};

std::mutex g_keyMutex;
bool g_keyLoaded = false;
CipherKey g_key;

bool DecodeHexBlock(const std::string& hex, CryptoPP::SecByteBlock& out) {
  if (hex.size() != kHexLength) return false;
  for (const char c : hex) {
    // HexDecoder skips characters that are not hex digits, so without this test a bad digit would
    // shorten the block instead of failing.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  // The source owns the decoder and the sink and deletes them.
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::ArraySink(out.data(), out.size())));
  return true;
}

// The caller must hold g_keyMutex.
void LoadLocked(const platform::OperatorSettings& settings) {
  CipherKey loaded;
  loaded.valid = DecodeHexBlock(settings.GetOr("RecordCipherKey", {}), loaded.key) &&
                 DecodeHexBlock(settings.GetOr("RecordCipherIv", {}), loaded.iv);
  // An invalid pair is cached as well, so later calls throw without reading the file again until
  // LoadRecordCipherSettings brings a valid one.
  g_key = loaded;
  g_keyLoaded = true;
}

// A copy of the operator's key and IV; reads the file on first use.
CipherKey CurrentKey() {
  std::lock_guard lock(g_keyMutex);
  if (!g_keyLoaded) LoadLocked(platform::OperatorSettings::LoadFromApplicationFolder());
  if (!g_key.valid) throw std::runtime_error("record cipher: operator settings hold no valid key and IV");
  return g_key;
}

}  // namespace

std::string AesCbcEncrypt(const std::string& plain, const AesCbcParams& params) {
  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption encryption;
  encryption.SetKeyWithIV(params.key, params.keyLength, params.iv, CryptoPP::AES::BLOCKSIZE);
  std::string cipher;
  // The filter pads by default: 16 bytes of input give 32, and an empty record gives 16.
  CryptoPP::StringSource(plain, true,
                         new CryptoPP::StreamTransformationFilter(encryption, new CryptoPP::StringSink(cipher)));
  return cipher;
}

std::string AesCbcDecrypt(const std::string& cipher, const AesCbcParams& params) {
  CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption decryption;
  decryption.SetKeyWithIV(params.key, params.keyLength, params.iv, CryptoPP::AES::BLOCKSIZE);
  std::string plain;
  CryptoPP::StringSource(cipher, true,
                         new CryptoPP::StreamTransformationFilter(decryption, new CryptoPP::StringSink(plain)));
  return plain;
}

std::string EncryptRecord(const std::string& record) {
  const CipherKey key = CurrentKey();
  // The parameters only point into `key`, which must outlive the call.
  return AesCbcEncrypt(record, AesCbcParams{key.key.data(), key.iv.data(), key.key.size()});
}

std::string DecryptRecord(const std::string& cipher) {
  const CipherKey key = CurrentKey();
  return AesCbcDecrypt(cipher, AesCbcParams{key.key.data(), key.iv.data(), key.key.size()});
}

void LoadRecordCipherSettings(const platform::OperatorSettings& settings) {
  std::lock_guard lock(g_keyMutex);
  LoadLocked(settings);
}
