/*
 * Builds repeatable fake firmware from a seed and records it as image files plus settings
 * elements. Make fills the struct from one random generator and derives the two check values from
 * the finished areas. WriteFiles saves the images and returns elements with their names, hashes
 * and values, a text that AppendOperatorSettings can put into an existing settings file.
 */
#include "SyntheticFirmware.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "FirmwareFlashSim.h"

namespace sim {
namespace {

Bytes Random(std::mt19937& rng, std::size_t count) {
  Bytes out(count);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

void WriteFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">\n";
}

// High byte first: 0x12AB gives "12AB".
std::string Hex16(uint16_t v) { return ToHex(Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); }

}  // namespace

SyntheticFirmware SyntheticFirmware::Make(uint32_t seed) {
  std::mt19937 rng(seed);
  SyntheticFirmware f;
  // One generator feeds all these draws, so their order and sizes matter: changing one changes
  // everything drawn after it for the same seed.
  f.area06 = Random(rng, 0x8000);
  f.area00 = Random(rng, 0x3C00);
  f.accessCode = Random(rng, 8);
  f.imageB = Random(rng, 163 * 248 + 8);
  // Only the low byte of the seed takes part: seeds 1 and 0x101 both give 0x00008081.
  f.value0A = 0x00008080u ^ (seed & 0xFF);
  f.check06 = FirmwareFlashSim::AreaCheck(f.area06, 0x8200, 0x7E00);
  f.check00 = FirmwareFlashSim::AreaCheck(f.area00, 0x8000, 0x3C00);
  return f;
}

std::string SyntheticFirmware::WriteFiles(const std::filesystem::path& folder) const {
  Bytes imageA(area06);
  imageA.insert(imageA.end(), area00.begin(), area00.end());
  WriteFile(folder / "firmware-a.bin", imageA);
  WriteFile(folder / "firmware-b.bin", imageB);
  const Bytes value{static_cast<uint8_t>(value0A >> 24), static_cast<uint8_t>(value0A >> 16),
                    static_cast<uint8_t>(value0A >> 8), static_cast<uint8_t>(value0A)};
  return Element("FirmwareAFile", "firmware-a.bin") + Element("FirmwareASha256", Sha256Hex(imageA)) +
         Element("FirmwareAAccessCode", ToHex(accessCode)) + Element("FirmwareACheck06", Hex16(check06)) +
         Element("FirmwareACheck00", Hex16(check00)) + Element("FirmwareBFile", "firmware-b.bin") +
         Element("FirmwareBSha256", Sha256Hex(imageB)) + Element("FirmwareBValue0A", ToHex(value));
}

std::string Sha256Hex(const Bytes& bytes) {
  std::string out;
  CryptoPP::SHA256 hash;
  // Each filter owns the one attached to it, so nothing here needs a delete; `true` pumps the
  // whole input through at once, before `out` is returned.
  CryptoPP::ArraySource(bytes.data(), bytes.size(), true,
                        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
  return out;
}

void AppendOperatorSettings(const std::filesystem::path& file, const std::string& elements) {
  std::string text;
  {
    // This scope closes the reader before the same file is opened for truncation below.
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto end = text.rfind("</operator>");
  // A file that cannot be read gives empty text and ends here too, before anything is truncated.
  if (end == std::string::npos) throw std::runtime_error("no <operator> element in " + file.string());
  text.insert(end, elements);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace sim
