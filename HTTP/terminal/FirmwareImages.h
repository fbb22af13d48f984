#pragma once
// The firmware lists of the terminal layer, filled from the operator's data:
// the images are files named in the operator settings (a relative name is
// taken from `folder`), each checked against the SHA-256 given there; the
// VERIFY code, list A's check values and list B's 0x0A value are settings of
// their own. Anything missing, malformed or not matching its digest leaves
// the list empty, and an upgrade with an empty list fails before it sends.
//
// Settings (hex unless noted):
//   FirmwareAFile, FirmwareASha256   area 06 (32768 bytes) then area 00 (15360)
//   FirmwareAAccessCode              8 bytes
//   FirmwareACheck06, FirmwareACheck00   2 bytes each
//   FirmwareBFile, FirmwareBSha256   the 40432-byte image
//   FirmwareBValue0A                 4 bytes
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "terminal/FirmwareLists.h"

namespace platform {
class OperatorSettings;
}

// The operator's data of each list, or nothing when it is not all there and
// valid.
std::optional<FirmwareDataA> LoadFirmwareDataA(const platform::OperatorSettings& settings,
                                               const std::filesystem::path& folder);
std::optional<FirmwareDataB> LoadFirmwareDataB(const platform::OperatorSettings& settings,
                                               const std::filesystem::path& folder);

// Clear `list`, then fill it with list A (resp. B); it stays empty without
// valid data.
void InitFirmwareImageApdu(std::vector<std::string>& list, const platform::OperatorSettings& settings,
                           const std::filesystem::path& folder);
void InitFirmwareImageFM15160(std::vector<std::string>& list, const platform::OperatorSettings& settings,
                              const std::filesystem::path& folder);
