/*
 * Turns HID reports into terminal commands, and the terminal's replies back into reports, in one
 * of two framings. Write gathers reports until a command is complete; Deliver then runs it and
 * fills the reply queue, which Read and GetFeature drain one report at a time through TakeReport.
 * SetFeature shares Write's path. One mutex guards the port's state, and it is released before
 * calls into the terminal, so a slow command or a hang there does not block the other methods.
 */
#include "FakeHidPort.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::size_t kPiece = 64;

}  // namespace

FakeHidPort::FakeHidPort(std::shared_ptr<TerminalSim> terminal, Framing framing, platform::hid::HidCaps caps)
    : terminal_(std::move(terminal)), framing_(framing), caps_(caps) {}

platform::hid::HidCaps FakeHidPort::FramedCaps() {
  platform::hid::HidCaps caps;
  // One report id byte plus the 64 bytes of a piece.
  caps.inputLength = caps.outputLength = 65;
  return caps;
}

int32_t FakeHidPort::Open(const std::string& devicePath) {
  std::lock_guard lock(mutex_);
  if (failOpen_) return -1;
  open_ = true;
  path_ = devicePath;
  // Opening drops a half-gathered message and unread replies of an earlier session; the record of
  // written reports and the fault settings stay.
  assembling_.clear();
  inMessage_ = false;
  replies_.clear();
  return 0;
}

platform::hid::HidCaps FakeHidPort::Caps() const {
  std::lock_guard lock(mutex_);
  return caps_;
}

std::size_t FakeHidPort::ChunkLength() const {
  // Reads caps_ without locking: callers already hold the mutex, which is not recursive.
  return static_cast<std::size_t>(caps_.featureLength != 0 ? caps_.featureLength : caps_.outputLength);
}

int32_t FakeHidPort::Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds) {
  Bytes command;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return platform::hid::kHidDeviceGone;
    // Recorded before the checks below, so reports that are then refused show up in Written() too.
    written_.emplace_back(report, report + length);
    if (framing_ == Framing::Framed) {
      if (length != kPiece + 1 || report[0] != 0) return platform::hid::kHidFailure;
      const uint8_t* piece = report + 1;
      if (!inMessage_) {
        if (piece[0] != 0x02) return 0;  // padding after a frame
        inMessage_ = true;
        assembling_.clear();
      }
      assembling_.insert(assembling_.end(), piece, piece + kPiece);
      // A frame is 0x02, a big-endian length n, n bytes, a check byte and 0x03, so n + 5 bytes in
      // all. With n = 59 it fills one 64-byte piece exactly; n = 60 needs a second report.
      const std::size_t n = static_cast<std::size_t>(assembling_[1]) << 8 | assembling_[2];
      if (assembling_.size() < n + 5) return 0;
      inMessage_ = false;
      uint8_t check = 0;
      for (std::size_t i = 3; i < 3 + n; ++i) check ^= assembling_[i];
      // A broken frame goes unanswered, as a terminal would leave it.
      if (check != assembling_[3 + n] || assembling_[4 + n] != 0x03) return 0;
      command.assign(assembling_.begin() + 3, assembling_.begin() + 3 + n);
    } else {
      if (length != ChunkLength() || report[0] != 0) return platform::hid::kHidFailure;
      const uint8_t type = report[1];
      const std::size_t m = report[2];
      // Three bytes go before the data: report id, chunk type and data count.
      if (m > length - 3) return platform::hid::kHidFailure;
      // Type 0 is a whole message, 1 its first chunk, 2 a middle one and 3 the last. Types 0 and 1
      // start afresh, the others append, and 1 and 2 leave the message open.
      if (type == 0 || type == 1) assembling_.clear();
      assembling_.insert(assembling_.end(), report + 3, report + 3 + m);
      inMessage_ = type == 1 || type == 2;
      if (inMessage_) return 0;
      command = assembling_;
    }
  }
  // Called after the lock's scope has ended, because Deliver takes the same mutex.
  Deliver(command);
  return 0;
}

void FakeHidPort::Deliver(const Bytes& command) {
  const Bytes reply = terminal_->Process(command);
  std::lock_guard lock(mutex_);
  if (replace_) {
    // Used for one reply only. It also skips the wait chunks, and an empty list leaves the reader
    // with no reply at all.
    replace_ = false;
    for (Bytes& report : replacement_) replies_.push_back(std::move(report));
    replacement_.clear();
    return;
  }
  if (framing_ == Framing::Framed) {
    Bytes frame{0x02, static_cast<uint8_t>(reply.size() >> 8), static_cast<uint8_t>(reply.size() & 0xFF)};
    uint8_t check = 0;
    for (uint8_t b : reply) check ^= b;
    frame.insert(frame.end(), reply.begin(), reply.end());
    frame.push_back(check);
    frame.push_back(0x03);
    // Each piece gets a zero id in front and zero padding behind. A 70-byte reply makes a 75-byte
    // frame: two reports, the second with 11 bytes in use.
    for (std::size_t at = 0; at < frame.size(); at += kPiece) {
      Bytes report(kPiece + 1, 0);
      std::copy_n(frame.begin() + at, std::min(kPiece, frame.size() - at), report.begin() + 1);
      replies_.push_back(std::move(report));
    }
    return;
  }
  const std::size_t length = ChunkLength();
  const std::size_t room = length - 3;
  // The list is not used up: the same waits go before every later chunked reply.
  for (int wait : waits_) {
    Bytes report(length, 0);
    report[1] = 0x6F;
    if (wait >= 0) {
      report[2] = 1;
      report[3] = static_cast<uint8_t>(wait);
    }
    replies_.push_back(std::move(report));
  }
  std::size_t at = 0;
  // The body runs at least once, so an empty reply still goes out as one chunk of type 0 with
  // count 0.
  do {
    const std::size_t m = std::min(room, reply.size() - at);
    Bytes report(length, 0);
    const bool first = at == 0;
    const bool last = at + m == reply.size();
    // With 64-byte reports the room is 61, so a 130-byte reply goes out as 61 bytes of type 1, 61
    // of type 2 and 8 of type 3.
    report[1] = first && last ? 0 : first ? 1 : last ? 3 : 2;
    report[2] = static_cast<uint8_t>(m);
    std::copy_n(reply.begin() + at, m, report.begin() + 3);
    replies_.push_back(std::move(report));
    at += m;
  } while (at < reply.size());
}

int32_t FakeHidPort::TakeReport(uint8_t* buffer, std::size_t length, std::size_t& received) {
  received = 0;
  bool hang = false;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return platform::hid::kHidDeviceGone;
    // Applies only while the queue is empty, so queued replies are still read first.
    if (replies_.empty() && endlessWait_ && framing_ == Framing::Chunked) {
      std::memset(buffer, 0, length);
      buffer[1] = 0x6F;
      received = length;
      return 0;
    }
    hang = replies_.empty() && hangWhenIdle_;
  }
  // Hangs without the lock, so other threads can go on using the port; the queue is looked at
  // again afterwards, as a reply may have come in meanwhile.
  if (hang) terminal_->Hang();
  std::lock_guard lock(mutex_);
  if (replies_.empty()) return platform::hid::kHidTimeout;
  const Bytes report = std::move(replies_.front());
  replies_.pop_front();
  std::memset(buffer, 0, length);
  // A report longer than the buffer is cut and its rest lost, since it has left the queue; a
  // shorter one leaves zeros behind it.
  received = std::min(length, report.size());
  std::copy_n(report.begin(), received, buffer);
  return 0;
}

int32_t FakeHidPort::Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds, std::size_t& received) {
  return TakeReport(buffer, length, received);
}

int32_t FakeHidPort::SetFeature(const uint8_t* report, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    ++featureCalls_;
  }
  // Write locks for itself, hence the counter's own short scope above. The call is counted even
  // when the port is closed.
  return Write(report, length, std::chrono::milliseconds(0));
}

int32_t FakeHidPort::GetFeature(uint8_t* buffer, std::size_t length) {
  {
    std::lock_guard lock(mutex_);
    ++featureCalls_;
  }
  std::size_t received = 0;
  return TakeReport(buffer, length, received);
}

void FakeHidPort::Close() {
  std::lock_guard lock(mutex_);
  // Unread replies stay queued but cannot be read while the port is closed, and the next Open
  // clears them.
  open_ = false;
}

void FakeHidPort::FailOpen(bool fail) {
  std::lock_guard lock(mutex_);
  failOpen_ = fail;
}

void FakeHidPort::SetCaps(platform::hid::HidCaps caps) {
  std::lock_guard lock(mutex_);
  caps_ = caps;
}

void FakeHidPort::ReplaceNextReply(std::vector<Bytes> reports) {
  std::lock_guard lock(mutex_);
  replacement_ = std::move(reports);
  replace_ = true;
}

void FakeHidPort::SetWaitChunks(std::vector<int> waits) {
  std::lock_guard lock(mutex_);
  waits_ = std::move(waits);
}

void FakeHidPort::SetEndlessWait(bool endless) {
  std::lock_guard lock(mutex_);
  endlessWait_ = endless;
}

void FakeHidPort::SetHangWhenIdle(bool hang) {
  std::lock_guard lock(mutex_);
  hangWhenIdle_ = hang;
}

std::vector<Bytes> FakeHidPort::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

int FakeHidPort::FeatureCalls() const {
  std::lock_guard lock(mutex_);
  return featureCalls_;
}

bool FakeHidPort::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string FakeHidPort::OpenedPath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace sim
