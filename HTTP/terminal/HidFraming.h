#pragma once
// The framed HID protocol: 02, length (two bytes, high first), data, XOR of
// the data, 03; carried in 65-byte reports (report id 0 and 64 frame bytes).
#include <cstddef>
#include <cstdint>

#include "terminal/HidLink.h"

constexpr std::size_t kStmRequestBuffer = 600;  // a request carries at most 595 data bytes
constexpr std::size_t kStmReceiveBuffer = 2048;
constexpr std::size_t kStmMaxReplyData = 1300;

// One command and its reply. Returns 0; -1 for a missing device, a command
// too large for the request buffer or a malformed reply; -2 for a wrong check
// byte; otherwise the port's error. `reply` holds kReplyBufferSize bytes.
int32_t StmExchange(HidLink& link, const uint8_t* command, std::size_t count, uint8_t* reply,
                    std::size_t& replyCount);

// Sends a frame of `frameLength` bytes held in a zero-filled buffer of at
// least ceil((frameLength + 5) / 64) * 64 bytes, then reads the reply frame
// into `received` (kStmReceiveBuffer bytes). Returns 0, -1 or the port's error.
int32_t StmSendReceive(HidLink& link, const uint8_t* frame, std::size_t frameLength, uint8_t* received);

// One report of 64 frame bytes out, or in; 0 or the port's error (997 when
// the device did not complete in time).
int32_t WriteReport64(HidLink& link, const uint8_t* piece);
int32_t ReadReport64(HidLink& link, uint8_t* piece);

// Checks a received frame of `available` bytes and copies its data. Returns
// 0, -1 (start byte, length, end byte) or -2 (check byte).
int32_t ParseStmFrame(const uint8_t* frame, std::size_t available, uint8_t* data, std::size_t& count);
