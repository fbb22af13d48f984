/*
 * Carries one command to the HID terminal and brings its reply back. StmExchange builds the frame,
 * StmSendReceive cuts it into reports and then collects as many reply reports as the reply's own
 * length field asks for, and ParseStmFrame checks the collected bytes before they reach the
 * caller's buffer. The first nonzero result ends the exchange and leaves the reply count at 0.
 */
#include "terminal/HidFraming.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t kPiece = 64;
constexpr std::size_t kReport = kPiece + 1;
// The largest request frame (600 bytes) rounded up to whole reports.
constexpr std::size_t kRequestReports = (kStmRequestBuffer + 5 + kPiece - 1) / kPiece;

}  // namespace

int32_t StmExchange(HidLink& link, const uint8_t* command, std::size_t count, uint8_t* reply,
                    std::size_t& replyCount) {
  replyCount = 0;
  if (!link.port) return -1;
  // This limit also keeps StmSendReceive inside the array: a full 600-byte frame goes out as (600
  // + 5 + 63) / 64 = 10 reports, exactly the 640 bytes reserved.
  if (count + 5 > kStmRequestBuffer) return -1;
  // Zero-filled to whole reports, so the last report sends zeros after the frame.
  std::array<uint8_t, kRequestReports * kPiece> frame{};
  frame[0] = 0x02;
  frame[1] = static_cast<uint8_t>(count >> 8);
  frame[2] = static_cast<uint8_t>(count & 0xFF);
  uint8_t check = 0;
  for (std::size_t i = 0; i < count; ++i) {
    frame[3 + i] = command[i];
    check ^= command[i];
  }
  frame[3 + count] = check;
  frame[4 + count] = 0x03;
  std::array<uint8_t, kStmReceiveBuffer> received{};
  if (const int32_t sent = StmSendReceive(link, frame.data(), count + 5, received.data()); sent != 0) return sent;
  std::size_t n = 0;
  std::array<uint8_t, kStmMaxReplyData> data{};
  if (const int32_t parsed = ParseStmFrame(received.data(), received.size(), data.data(), n); parsed != 0)
    return parsed;
  std::memcpy(reply, data.data(), n);
  replyCount = n;
  return 0;
}

int32_t StmSendReceive(HidLink& link, const uint8_t* frame, std::size_t frameLength, uint8_t* received) {
  // One report more than the frame needs when its length mod 64 is 0 or 60..63;
  // terminals expect exactly this count.
  const std::size_t reports = (frameLength + 5 + kPiece - 1) / kPiece;
  // A 59-byte frame gives 127 / 64 = 1 report, a 60-byte frame 128 / 64 = 2, the second one all
  // zeros.
  for (std::size_t i = 0; i < reports; ++i)
    if (const int32_t written = WriteReport64(link, frame + i * kPiece); written != 0) return written;
  if (const int32_t read = ReadReport64(link, received); read != 0) return read;
  const std::size_t n = static_cast<std::size_t>(received[1]) << 8 | received[2];
  // The length comes straight from the device and ParseStmFrame has not seen it yet, so it is
  // bounded before it sets the number of reads. At 1300 data bytes the 1305-byte frame takes 21
  // reports, 1344 of the 2048 bytes in `received`.
  if (n > kStmMaxReplyData) return -1;
  const std::size_t total = n + 5;
  const std::size_t pieces = (total + kPiece - 1) / kPiece;
  for (std::size_t i = 1; i < pieces; ++i)
    if (const int32_t read = ReadReport64(link, received + i * kPiece); read != 0) return read;
  return 0;
}

int32_t WriteReport64(HidLink& link, const uint8_t* piece) {
  if (!link.port) return platform::hid::kHidFailure;
  // Byte 0 stays zero as the report id; the frame bytes start at offset 1, and ReadReport64 drops
  // the same byte.
  std::array<uint8_t, kReport> report{};
  std::memcpy(report.data() + 1, piece, kPiece);
  return link.port->Write(report.data(), report.size(), link.reportWrite);
}

int32_t ReadReport64(HidLink& link, uint8_t* piece) {
  if (!link.port) return platform::hid::kHidFailure;
  std::array<uint8_t, kReport> report{};
  std::size_t got = 0;
  if (const int32_t read = link.port->Read(report.data(), report.size(), link.reportRead, got); read != 0)
    return read;
  std::memcpy(piece, report.data() + 1, kPiece);
  return 0;
}

int32_t ParseStmFrame(const uint8_t* frame, std::size_t available, uint8_t* data, std::size_t& count) {
  count = 0;
  if (available < 3 || frame[0] != 0x02) return -1;
  const std::size_t n = static_cast<std::size_t>(frame[1]) << 8 | frame[2];
  // Set before the checks, so `count` may be nonzero after a failure; use it only when the result
  // is 0.
  count = n;
  // With n = 2 the data sits at offsets 3 and 4, the check byte at 5 and the end byte at 6.
  if (n > kStmMaxReplyData || 4 + n >= available || frame[4 + n] != 0x03) return -1;
  uint8_t check = 0;
  for (std::size_t i = 3; i < 3 + n; ++i) check ^= frame[i];
  if (check != frame[3 + n]) return -2;
  std::memcpy(data, frame + 3, n);
  return 0;
}
