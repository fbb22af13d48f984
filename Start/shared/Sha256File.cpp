/*
 * Streams a file through a Crypto++ hash filter into lower-case hex; a file that cannot be opened,
 * a Crypto++ exception and a hard stream error all end as nullopt.
 */
#include "Start/shared/Sha256File.h"

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <fstream>

std::optional<std::string> Sha256File(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string hex;
  try {
    CryptoPP::SHA256 sha;
    CryptoPP::FileSource source(in, true,
                                new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
  // A digest over a partly read file would look like any other, so a hard read error discards it.
  if (in.bad()) return std::nullopt;
  return hex;
}
