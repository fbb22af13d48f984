#pragma once
// The cipher of the local record files ("RESULT" and the records under
// "log"): AES-128-CBC with PKCS #7 padding under one fixed key and IV. A file
// holds the raw cipher bytes and nothing else.
//
// Key and IV are the operator's: RecordCipherKey and RecordCipherIv, 32 hex
// digits each, in "operator.xml" of the application folder, read on first
// use. When either is missing or not 32 hex digits, EncryptRecord and
// DecryptRecord throw std::runtime_error: no record is ever written in clear
// or under a made-up key.
#include <cstddef>
#include <string>

namespace platform {
class OperatorSettings;
}

// Key, IV (one AES block) and key length in bytes.
struct AesCbcParams {
  const unsigned char* key;
  const unsigned char* iv;
  std::size_t keyLength;
};

// Never fails for a valid key: the result is 1 to 16 bytes longer than the
// input, a multiple of 16.
std::string AesCbcEncrypt(const std::string& plain, const AesCbcParams& params);
// Throws the cipher library's exception (CryptoPP::Exception) when the input
// is empty, not a multiple of 16 bytes or does not end in valid padding.
std::string AesCbcDecrypt(const std::string& cipher, const AesCbcParams& params);

// The same under the operator's key and IV.
std::string EncryptRecord(const std::string& record);
std::string DecryptRecord(const std::string& cipher);

// Takes key and IV from `settings` from now on, in place of the file of the
// application folder (tests, or a reload).
void LoadRecordCipherSettings(const platform::OperatorSettings& settings);
