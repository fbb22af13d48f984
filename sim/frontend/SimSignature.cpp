/*
 * Hashes a byte string with MD5 into 32 hex digits.
 */
#include "SimSignature.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>

namespace frontend_sim {

std::string Md5Hex(const std::string& bytes) {
  CryptoPP::Weak::MD5 md5;
  std::string hex;
  // The source deletes its filters; md5 is only referenced, so it is declared first.
  CryptoPP::StringSource source(bytes, true,
                                new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

}  // namespace frontend_sim
