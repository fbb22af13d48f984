/*
 * Encrypts and decrypts whole record files in memory, with both directions taking key and IV from
 * Keys so that they match. Writing fails by exception, while reading gives nothing for a file that
 * cannot be opened or deciphered.
 */
#include "RecordFiles.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/settings/OperatorSettings.h"

namespace e2e {
namespace {

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // The source pumps its whole input during construction and owns the filters passed with new, so
  // nothing is deleted here.
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

struct KeyAndIv {
  std::string key;
  std::string iv;
};

KeyAndIv Keys(const platform::OperatorSettings& settings) {
  KeyAndIv keys{Unhex(settings.GetOr("RecordCipherKey", "")), Unhex(settings.GetOr("RecordCipherIv", ""))};
  // Each value must decode from 32 hex digits to 16 bytes; a missing or shorter one stops here,
  // before the cipher is built.
  if (keys.key.size() != 16 || keys.iv.size() != 16) throw std::runtime_error("no record cipher key in the settings");
  return keys;
}

const CryptoPP::byte* Bytes(const std::string& text) { return reinterpret_cast<const CryptoPP::byte*>(text.data()); }

}  // namespace

void WriteRecordFile(const std::filesystem::path& file, const std::string& text,
                     const platform::OperatorSettings& settings) {
  const KeyAndIv keys = Keys(settings);
  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption encryption(Bytes(keys.key), keys.key.size(), Bytes(keys.iv));
  std::string cipher;
  // The filter's default padding for CBC adds 1 to 16 bytes: a 20-byte text becomes 32 bytes, a
  // 16-byte text also 32.
  CryptoPP::StringSource(text, true,
                         new CryptoPP::StreamTransformationFilter(encryption, new CryptoPP::StringSink(cipher)));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << cipher;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::optional<std::string> ReadRecordFile(const std::filesystem::path& file,
                                          const platform::OperatorSettings& settings) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string cipher((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Missing keys still throw when reading, since the catch below turns just Crypto++ errors, such
  // as bad padding, into an empty result.
  const KeyAndIv keys = Keys(settings);
  try {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption decryption(Bytes(keys.key), keys.key.size(), Bytes(keys.iv));
    std::string plain;
    CryptoPP::StringSource(cipher, true,
                           new CryptoPP::StreamTransformationFilter(decryption, new CryptoPP::StringSink(plain)));
    return plain;
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

}  // namespace e2e
