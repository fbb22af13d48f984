#pragma once
// The in-process device backend: the reader device's PC/SC connections and
// HID ports lead to one simulated terminal. Faults of the device stack
// (context and connect errors, sharing violations, removed cards, hung
// connects, failing exchanges) are set here; faults of the terminal itself on
// the TerminalSim, those of the HID reports on the FakeHidPort.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeHidPort.h"
#include "SimHex.h"
#include "TerminalSim.h"
#include "terminal/IDeviceBackend.h"

namespace sim {

class SimBackend final : public IDeviceBackend {
 public:
  // The HID side speaks `hidFraming` with the given report lengths.
  explicit SimBackend(std::shared_ptr<TerminalSim> terminal,
                      FakeHidPort::Framing hidFraming = FakeHidPort::Framing::Chunked,
                      platform::hid::HidCaps hidCaps = DefaultChunkedCaps());
  static platform::hid::HidCaps DefaultChunkedCaps();

  std::unique_ptr<platform::pcsc::IPcscConnection> CreatePcscConnection() override;
  std::unique_ptr<platform::hid::IHidPort> CreateHidPort() override;

  // PC/SC faults.
  void FailContext(int32_t status);
  void FailConnects(int32_t status, int times);  // the next `times` attempts
  void HangConnects(int times);                  // the next attempts block in the terminal's hang
  void FailTransmits(int32_t status, int times);
  // The next transmit of a command that begins with `commandPrefix` (hex)
  // fails with `status`: before the terminal sees it, or, `reachesTerminal`,
  // after the terminal (and the card) did it, its reply lost.
  void FailTransmitOf(const std::string& commandPrefix, int32_t status, bool reachesTerminal);
  void FailStatus(int32_t status);
  void SetAtr(Bytes atr);  // instead of the terminal's

  FakeHidPort& Hid() { return *hid_; }
  TerminalSim& Terminal() { return *terminal_; }

  struct Counts {
    int connections = 0;     // connection objects made
    int connectAttempts = 0;
    int disconnects = 0;     // card handles released
    int contextReleases = 0;
    int hidPorts = 0;        // HID ports made
    int transactions = 0;    // PC/SC transactions begun
    int transactionEnds = 0; // and ended (a disconnect ends one without counting)
  };
  Counts Calls() const;
  std::string LastReader() const;
  bool LastShared() const;
  // A connection holds a PC/SC transaction: the others' exchanges are refused.
  bool InTransaction() const;

 private:
  class Connection;
  class HidHandle;
  struct State;
  std::shared_ptr<TerminalSim> terminal_;
  std::shared_ptr<FakeHidPort> hid_;
  std::shared_ptr<State> state_;
};

}  // namespace sim
