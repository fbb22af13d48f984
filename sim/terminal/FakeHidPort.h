#pragma once
// A HID port in front of the simulated terminal, speaking the framed or the
// chunked report protocol byte for byte. It records every report written and
// takes faults: replaced reply reports, "wait" chunks, an endless wait, a
// silent or hung device, refused opens.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "SimHex.h"
#include "TerminalSim.h"
#include "platform/hid/HidPort.h"

namespace sim {

class FakeHidPort final : public platform::hid::IHidPort {
 public:
  enum class Framing { Framed, Chunked };

  // Framed devices default to 65-byte input and output reports; chunked
  // devices take their lengths from `caps` (L = feature length when set).
  FakeHidPort(std::shared_ptr<TerminalSim> terminal, Framing framing, platform::hid::HidCaps caps);
  static platform::hid::HidCaps FramedCaps();

  int32_t Open(const std::string& devicePath) override;
  platform::hid::HidCaps Caps() const override;
  int32_t Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) override;
  int32_t Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
               std::size_t& received) override;
  int32_t SetFeature(const uint8_t* report, std::size_t length) override;
  int32_t GetFeature(uint8_t* buffer, std::size_t length) override;
  void Close() override;

  // Faults.
  void FailOpen(bool fail);
  void SetCaps(platform::hid::HidCaps caps);
  // The next reply goes out as these reports (id first) instead of the
  // terminal's; the command still reaches the terminal.
  void ReplaceNextReply(std::vector<Bytes> reports);
  // Chunked: "wait" chunks before each reply; each value is its first data
  // byte, or -1 for a wait chunk without data.
  void SetWaitChunks(std::vector<int> waits);
  // Chunked: every read answers "wait 3 ms", for ever.
  void SetEndlessWait(bool endless);
  // Reads with nothing to deliver block in the terminal's hang (else they
  // time out at once).
  void SetHangWhenIdle(bool hang);

  std::vector<Bytes> Written() const;  // every report written or set, id first
  int FeatureCalls() const;            // reports set or got as feature reports
  bool IsOpen() const;
  std::string OpenedPath() const;

 private:
  std::size_t ChunkLength() const;
  void Deliver(const Bytes& command);  // runs the command, queues the reply reports
  int32_t TakeReport(uint8_t* buffer, std::size_t length, std::size_t& received);

  const std::shared_ptr<TerminalSim> terminal_;
  const Framing framing_;
  mutable std::mutex mutex_;
  platform::hid::HidCaps caps_;
  bool open_ = false;
  bool failOpen_ = false;
  std::string path_;
  Bytes assembling_;
  bool inMessage_ = false;
  std::deque<Bytes> replies_;
  std::vector<Bytes> replacement_;
  bool replace_ = false;
  std::vector<int> waits_;
  bool endlessWait_ = false;
  bool hangWhenIdle_ = false;
  std::vector<Bytes> written_;
  int featureCalls_ = 0;
};

}  // namespace sim
