/*
 * Carries a command and its reply over HID reports too small to hold them whole. Each report has a
 * zero first byte, a chunk type, a data count and then the data. HidChunkExchange splits the
 * command, sends the chunks in order, then collects reply chunks until one is marked as the end.
 * The link chooses between feature reports and plain reads and writes.
 */
#include "terminal/HidChunked.h"

#include <array>
#include <cstring>

#include "platform/time/Clock.h"

namespace {

// L of the link; 0 when it cannot carry a chunk.
std::size_t ReportLength(const HidLink& link) {
  const int length = link.outputLength;
  // Three header bytes leave room for data only from length 4 on; with no room the splitting loop
  // would never advance.
  return length >= 4 && length <= kChunkReportMax ? static_cast<std::size_t>(length) : 0;
}

}  // namespace

int32_t HidChunkExchange(HidLink& link, const uint8_t* command, std::size_t count, uint8_t* reply,
                         std::size_t& replyCount) {
  // After a failure this may hold the count of a partly received reply, so it counts only when 0
  // is returned.
  replyCount = 0;
  const std::size_t length = ReportLength(link);
  if (!link.port || length == 0) return -1;
  const std::size_t p = length - 3;
  if (count <= p) {
    if (HidSendChunk(link, command, count, kChunkOnly) != 0) return -1;
  } else {
    std::size_t sent = 0;
    if (HidSendChunk(link, command, p, kChunkFirst) != 0) return -1;
    sent = p;
    // Strictly greater, so the last chunk is never empty. With 64-byte reports p is 61: 130 bytes
    // go as 61, 61 and 8, and 122 bytes as 61 and 61.
    while (count - sent > p) {
      if (HidSendChunk(link, command + sent, p, kChunkMiddle) != 0) return -1;
      sent += p;
    }
    if (HidSendChunk(link, command + sent, count - sent, kChunkLast) != 0) return -1;
  }
  platform::SleepFor(std::chrono::milliseconds(2));

  // The terminal may ask to wait again and again; the whole reply is bounded.
  platform::Clock& clock = platform::CurrentClock();
  const auto deadline = clock.Monotonic() + link.chunkExchange;
  std::array<uint8_t, kChunkReportMax> data{};
  for (;;) {
    // Checked before each receive, so a chunk already being waited for may end after the deadline.
    if (clock.Monotonic() > deadline) return -1;
    std::size_t m = 0;
    uint8_t type = 0;
    if (HidRecvChunk(link, data.data(), m, type) != 0) return -1;
    if (type == kChunkWait) {
      // The first data byte is the pause in milliseconds, up to 255; an empty wait chunk means 3.
      platform::SleepFor(std::chrono::milliseconds(m > 0 ? data[0] : 3));
      continue;
    }
    if (type > kChunkLast) return -1;
    // The reply buffer must hold kReplyBufferSize bytes; the check comes before the copy.
    if (replyCount + m > kReplyBufferSize) return -1;
    std::memcpy(reply + replyCount, data.data(), m);
    replyCount += m;
    if (type == kChunkOnly || type == kChunkLast) return 0;
  }
}

int32_t HidSendChunk(HidLink& link, const uint8_t* data, std::size_t length, uint8_t type) {
  const std::size_t reportLength = ReportLength(link);
  if (!link.port || reportLength == 0 || length > reportLength - 3) return -1;
  std::array<uint8_t, kChunkReportMax> report{};
  report[1] = type;
  report[2] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(report.data() + 3, data, length);
  if (link.featureReports) return link.port->SetFeature(report.data(), reportLength) == 0 ? 0 : -1;
  return link.port->Write(report.data(), reportLength, link.chunkExchange) == 0 ? 0 : -1;
}

int32_t HidRecvChunk(HidLink& link, uint8_t* data, std::size_t& length, uint8_t& type) {
  length = 0;
  type = 0;
  const std::size_t reportLength = ReportLength(link);
  if (!link.port || reportLength == 0) return -1;
  std::array<uint8_t, kChunkReportMax> report{};
  // GetFeature gives no count here, so a full report is assumed; Read replaces the value.
  std::size_t received = reportLength;
  if (link.featureReports) {
    if (link.port->GetFeature(report.data(), reportLength) != 0) return -1;
  } else if (link.port->Read(report.data(), reportLength, link.chunkExchange, received) != 0) {
    return -1;
  }
  if (received < 3 || received > reportLength) return -1;
  const std::size_t m = report[2];
  // The count must stay inside the report that carried it.
  if (m > received - 3) return -1;
  type = report[1];
  length = m;
  std::memcpy(data, report.data() + 3, m);
  return 0;
}
