#pragma once
// Made-up firmware for tests: both images, the VERIFY code, list A's check
// values (as FirmwareFlashSim computes them) and list B's 0x0A value, written
// as image files with the operator settings that name them.
#include <cstdint>
#include <filesystem>
#include <string>

#include "SimHex.h"

namespace sim {

struct SyntheticFirmware {
  Bytes area06;      // 32768 bytes
  Bytes area00;      // 15360 bytes
  Bytes accessCode;  // 8 bytes
  uint16_t check06 = 0;
  uint16_t check00 = 0;
  Bytes imageB;      // 40432 bytes
  uint32_t value0A = 0;

  // Pseudo-random contents from `seed`; the same seed gives the same firmware.
  static SyntheticFirmware Make(uint32_t seed);

  // Writes "firmware-a.bin" (area 06 then area 00) and "firmware-b.bin" into
  // `folder` and returns the settings elements that name them (relative to
  // `folder`) with their SHA-256 and the other values.
  std::string WriteFiles(const std::filesystem::path& folder) const;
};

// Lower-case hex SHA-256.
std::string Sha256Hex(const Bytes& bytes);

// Adds `elements` at the end of the <operator> element of the settings file
// (later elements override earlier ones of the same name).
void AppendOperatorSettings(const std::filesystem::path& file, const std::string& elements);

}  // namespace sim
