/*
 * Loads firmware images and their accompanying values from operator settings and turns them into
 * command lists. Hex settings are parsed strictly, the image file is checked for size and digest,
 * and only a complete set is handed to the list builders. Each failure travels up as an empty
 * optional, so a caller sees one outcome for a missing setting, an unreadable file or a wrong
 * digest.
 */
#include "terminal/FirmwareImages.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <cctype>

#include "platform/fs/AppFolder.h"
#include "platform/settings/OperatorSettings.h"

namespace {

// Exactly `count` bytes of hex (either case), or nothing.
std::optional<std::vector<uint8_t>> HexBytes(const std::optional<std::string>& text, std::size_t count) {
  // The length check also rules out an odd number of digits, so the pair access below stays inside
  // the text.
  if (!text || text->size() != 2 * count) return std::nullopt;
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < text->size(); i += 2) {
    const auto hi = static_cast<unsigned char>((*text)[i]);
    const auto lo = static_cast<unsigned char>((*text)[i + 1]);
    // Both characters are checked first because stoi alone would take a blank or a sign, such as "
    // 5" or "+5". The unsigned char values keep isxdigit defined for bytes above 0x7F.
    if (!std::isxdigit(hi) || !std::isxdigit(lo)) return std::nullopt;
    out.push_back(static_cast<uint8_t>(std::stoi(std::string{static_cast<char>(hi), static_cast<char>(lo)}, nullptr, 16)));
  }
  return out;
}

// Reads the bytes most significant first: "12AB" with 2 bytes gives 0x12AB. At most 4 bytes fit
// the result; with more, the leading ones would be shifted out.
std::optional<uint32_t> HexNumber(const std::optional<std::string>& text, std::size_t bytes) {
  const auto raw = HexBytes(text, bytes);
  if (!raw) return std::nullopt;
  uint32_t value = 0;
  for (const uint8_t b : *raw) value = (value << 8) | b;
  return value;
}

// The file named by `fileKey`, when its SHA-256 is the one under `digestKey`
// and it has `size` bytes.
std::optional<std::vector<uint8_t>> VerifiedImage(const platform::OperatorSettings& settings, const char* fileKey,
                                                  const char* digestKey, std::size_t size,
                                                  const std::filesystem::path& folder) {
  const auto name = settings.Get(fileKey);
  const auto digest = HexBytes(settings.Get(digestKey), 32);
  if (!name || name->empty() || !digest) return std::nullopt;
  std::filesystem::path file(*name);
  if (file.is_relative()) file = folder / file;
  std::string bytes;
  // The size is compared before hashing, which lets the callers split the image at fixed offsets.
  if (!platform::ReadWholeFile(file, bytes) || bytes.size() != size) return std::nullopt;
  // The digest is taken over this copy and the same copy is returned, so a later change to the
  // file cannot alter what was checked.
  std::vector<uint8_t> image(bytes.begin(), bytes.end());
  CryptoPP::SHA256 hash;
  std::vector<uint8_t> actual(CryptoPP::SHA256::DIGESTSIZE);
  hash.CalculateDigest(actual.data(), image.data(), image.size());
  if (actual != *digest) return std::nullopt;
  return image;
}

}  // namespace

std::optional<FirmwareDataA> LoadFirmwareDataA(const platform::OperatorSettings& settings,
                                               const std::filesystem::path& folder) {
  // The file holds both areas back to back, 32768 + 15360 = 48128 bytes, under one digest.
  const auto image =
      VerifiedImage(settings, "FirmwareAFile", "FirmwareASha256", kFirmwareArea06Size + kFirmwareArea00Size, folder);
  const auto code = HexBytes(settings.Get("FirmwareAAccessCode"), 8);
  const auto check06 = HexNumber(settings.Get("FirmwareACheck06"), 2);
  const auto check00 = HexNumber(settings.Get("FirmwareACheck00"), 2);
  if (!image || !code || !check06 || !check00) return std::nullopt;
  FirmwareDataA data;
  data.area06.assign(image->begin(), image->begin() + kFirmwareArea06Size);
  data.area00.assign(image->begin() + kFirmwareArea06Size, image->end());
  std::copy(code->begin(), code->end(), data.accessCode.begin());
  // HexNumber read exactly 2 bytes, so the narrowing loses nothing.
  data.check06 = static_cast<uint16_t>(*check06);
  data.check00 = static_cast<uint16_t>(*check00);
  return data;
}

std::optional<FirmwareDataB> LoadFirmwareDataB(const platform::OperatorSettings& settings,
                                               const std::filesystem::path& folder) {
  auto image = VerifiedImage(settings, "FirmwareBFile", "FirmwareBSha256", kFirmwareImageBSize, folder);
  const auto value = HexNumber(settings.Get("FirmwareBValue0A"), 4);
  if (!image || !value) return std::nullopt;
  FirmwareDataB data;
  data.image = std::move(*image);
  data.value0A = *value;
  return data;
}

void InitFirmwareImageApdu(std::vector<std::string>& list, const platform::OperatorSettings& settings,
                           const std::filesystem::path& folder) {
  // Cleared before loading, so a failed load cannot leave commands from an earlier image in place.
  list.clear();
  if (const auto data = LoadFirmwareDataA(settings, folder)) list = BuildFirmwareListA(*data);
}

void InitFirmwareImageFM15160(std::vector<std::string>& list, const platform::OperatorSettings& settings,
                              const std::filesystem::path& folder) {
  list.clear();
  if (const auto data = LoadFirmwareDataB(settings, folder)) list = BuildFirmwareListB(*data);
}
