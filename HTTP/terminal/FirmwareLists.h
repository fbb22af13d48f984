#pragma once
// The two firmware command lists of a terminal waiting for its firmware,
// built from the operator's images: list A (ISO 7816 commands for the chip
// whose flash areas share one address range) and list B (framed packets for
// the FM15160 chip). Pure functions over bytes; commands are upper-case hex.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Flash layout of list A: area 06 spans 0x8000-0xFFFF, area 00 0x8000-0xBBFF.
inline constexpr std::size_t kFirmwareArea06Size = 0x8000;  // 32768
inline constexpr std::size_t kFirmwareArea00Size = 0x3C00;  // 15360
// List B: 163 packets of 248 data bytes and one of 8, from 0x8000.
inline constexpr std::size_t kFirmwareImageBSize = 163 * 248 + 8;  // 40432
inline constexpr std::size_t kFirmwareListASize = 390;
inline constexpr std::size_t kFirmwareListBSize = 168;

struct FirmwareDataA {
  std::vector<uint8_t> area06;         // kFirmwareArea06Size bytes, from 0x8000
  std::vector<uint8_t> area00;         // kFirmwareArea00Size bytes, from 0x8000
  std::array<uint8_t, 8> accessCode{};  // the VERIFY code
  uint16_t check06 = 0;                // check value of area 06 over 0x8200-0xFFFF
  uint16_t check00 = 0;                // check value of area 00 over 0x8000-0xBBFF
};

struct FirmwareDataB {
  std::vector<uint8_t> image;  // kFirmwareImageBSize bytes, from 0x8000
  uint32_t value0A = 0;        // body of the 0x0A packet
};

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no
// final XOR ("123456789" gives 0x29B1).
uint16_t Crc16CcittFalse(const uint8_t* data, std::size_t length);

// The 390 commands of list A, or an empty list when an area has the wrong size.
std::vector<std::string> BuildFirmwareListA(const FirmwareDataA& data);
// The 168 packets of list B, or an empty list when the image has the wrong size.
std::vector<std::string> BuildFirmwareListB(const FirmwareDataB& data);

// The finishing packet of list B, after which the chip restarts.
inline constexpr const char* kFirmwareFinishPacket = "F00800000000";
