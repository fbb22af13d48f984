/*
 * Enciphers and deciphers result records with one shared template, reading the key and IV from the
 * current settings on every call.
 */
#include "Ambrix/ResultCipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "Ambrix/ControlSettings.h"

namespace ambrix {
namespace {

const CryptoPP::byte* Bytes(const std::string& text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

template <class Mode>
std::optional<std::string> Run(const std::string& input) {
  const ControlSettings settings = CurrentSettings();
  // Both must be exactly 16 bytes; otherwise the caller gets nothing instead of an exception from
  // SetKeyWithIV.
  if (settings.resultKey.size() != CryptoPP::AES::DEFAULT_KEYLENGTH ||
      settings.resultIv.size() != CryptoPP::AES::BLOCKSIZE)
    return std::nullopt;
  Mode mode;
  mode.SetKeyWithIV(Bytes(settings.resultKey), settings.resultKey.size(), Bytes(settings.resultIv),
                    settings.resultIv.size());
  std::string output;
  try {
    // The `true` pumps the whole input and ends the message within the constructor, so output is
    // complete afterwards. Each stage owns the one attached to it, hence no delete. Padding is
    // always added: 16 bytes in give 32 out.
    CryptoPP::StringSource(input, true,
                           new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(output)));
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;  // deciphering: empty, cut or badly padded
  }
  return output;
}

}  // namespace

std::optional<std::string> EncryptResult(const std::string& record) {
  return Run<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(record);
}

std::optional<std::string> DecryptResult(const std::string& cipher) {
  return Run<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(cipher);
}

}  // namespace ambrix
