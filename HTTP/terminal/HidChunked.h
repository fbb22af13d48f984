#pragma once
// The chunked HID protocol: reports of L bytes holding report id 0, a chunk
// type (0 only, 1 first, 2 middle, 3 last; 0x6F "wait" in replies), a data
// length m <= L - 3 and the data. L is the feature report length when the
// device has feature reports, else its output report length.
#include <cstddef>
#include <cstdint>

#include "terminal/HidLink.h"

constexpr uint8_t kChunkOnly = 0;
constexpr uint8_t kChunkFirst = 1;
constexpr uint8_t kChunkMiddle = 2;
constexpr uint8_t kChunkLast = 3;
constexpr uint8_t kChunkWait = 0x6F;
constexpr int kChunkReportMax = 512;

// One command and its reply: 0 or -1. `reply` holds kReplyBufferSize bytes;
// a reply that would not fit, or that does not end within the link's
// chunk-exchange time, fails.
int32_t HidChunkExchange(HidLink& link, const uint8_t* command, std::size_t count, uint8_t* reply,
                         std::size_t& replyCount);

// One chunk out: 0 or -1.
int32_t HidSendChunk(HidLink& link, const uint8_t* data, std::size_t length, uint8_t type);

// One chunk in: 0 or -1. `data` holds kChunkReportMax bytes.
int32_t HidRecvChunk(HidLink& link, uint8_t* data, std::size_t& length, uint8_t& type);
