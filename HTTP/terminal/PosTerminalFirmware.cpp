// The firmware upgrade of a terminal that waits for its firmware.
#include <chrono>

#include "platform/pcsc/PcscStatus.h"
#include "platform/time/Clock.h"
#include "terminal/FirmwareLists.h"
#include "terminal/PosTerminal.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSettleBeforeCheck = 1000ms;   // the re-plugged terminal settles
constexpr auto kBeforeListA = 5000ms;
constexpr auto kBeforeEachListACommand = 50ms;
const char* const kListBReaderName = "FMSH FM15160";

}  // namespace

bool PosTerminal::PosInUpdate() {
  if (m_initSuccess) return false;
  platform::SleepFor(kSettleBeforeCheck);
  std::lock_guard lock(m_lock);
  // Opened by another worker while this one waited: leave it to that one.
  if (m_initSuccess) return false;
  ConnectPos();
  const bool waiting = m_initSuccess && !m_inWork;
  ClosePos();
  return waiting;
}

bool PosTerminal::WriteFirmwareListB() {
  for (const std::string& packet : m_listB) {
    std::string reply;
    if (SendCmd(packet, reply)) continue;
    // The chip restarts on the finishing packet and drops off the bus.
    return packet == kFirmwareFinishPacket && ReaderStatus() == platform::pcsc::kDeviceNotConnected;
  }
  return !m_listB.empty();
}

int PosTerminal::UpdateFirmware() {
  if (!m_initSuccess) ConnectPos();
  if (!m_initSuccess || m_inWork) return -1;
  const int result = WriteFirmware();
  // Written or not, a terminal that waited for firmware is not kept open: the
  // user plugs it in again, and the next arrival or card operation connects
  // afresh. A transport failure has closed it already.
  if (m_initSuccess) ClosePos();
  return result;
}

int PosTerminal::WriteFirmware() {
  if (DevicePath().find(kListBReaderName) != std::string::npos) {
    if (m_listB.empty() || !WriteFirmwareListB()) return -2;
    return 1;
  }

  if (m_listA.empty()) return -2;
  platform::SleepFor(kBeforeListA);
  for (const std::string& command : m_listA) {
    platform::SleepFor(kBeforeEachListACommand);
    std::string reply;
    if (!SendCmd(command, reply)) return -2;
  }
  return 0;
}
