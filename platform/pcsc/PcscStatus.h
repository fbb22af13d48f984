#pragma once
// Result codes of the smart-card stack as the reader device keeps them: a
// 32-bit signed status, whatever width the library's own LONG has.
#include <cstdint>

namespace platform::pcsc {

constexpr int32_t kSuccess = 0;
constexpr int32_t kInvalidHandle = static_cast<int32_t>(0x80100003u);
constexpr int32_t kSharingViolation = static_cast<int32_t>(0x8010000Bu);
constexpr int32_t kNotTransacted = static_cast<int32_t>(0x80100016u);
constexpr int32_t kNoService = static_cast<int32_t>(0x8010001Du);
constexpr int32_t kNoReadersAvailable = static_cast<int32_t>(0x8010002Eu);
constexpr int32_t kRemovedCard = static_cast<int32_t>(0x80100069u);
// What the device stack reports when a device has left the bus.
constexpr int32_t kDeviceNotConnected = 1167;

}  // namespace platform::pcsc
