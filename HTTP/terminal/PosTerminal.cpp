/*
 * Keeps one card terminal connected and passes commands to it. ConnectPos searches for a reader,
 * opens it, and then identifies it and reads its data block through SendCmd; GetPosStatus starts
 * that sequence when the terminal is not open and condenses the resulting flags into one code. A
 * transport failure in SendCmd closes the reader and clears m_initSuccess, so the next status
 * question connects afresh. The lock has to be recursive because methods that hold it call others
 * that take it again.
 */
#include "terminal/PosTerminal.h"

#include <exception>

#include "platform/fs/AppFolder.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/FirmwareImages.h"
#include "terminal/IDeviceBackend.h"
#include "terminal/IDeviceEnumerator.h"
#include "terminal/PosTerminalRules.h"
#include "terminal/ReaderComm.h"
#include "terminal/ReaderEnum.h"
#include "terminal/ReaderStatus.h"
#include "terminal/SCardService.h"

namespace {

constexpr std::size_t kDataBlockDigits = 256;

std::atomic<PosTerminal*> g_installed{nullptr};

}  // namespace

PosTerminal::PosTerminal() {
  std::filesystem::path folder;
  platform::OperatorSettings settings;
  try {
    folder = platform::ApplicationFolder();
    settings = platform::OperatorSettings::Load(folder / platform::kOperatorSettingsFile);
  } catch (const std::exception&) {
    // No application folder: no terminal constants and no firmware.
  }
  Init(settings, folder);
}

PosTerminal::PosTerminal(PosTerminalDevices devices, const platform::OperatorSettings& settings,
                         const std::filesystem::path& folder)
    : m_devices(std::move(devices)) {
  Init(settings, folder);
}

void PosTerminal::Init(const platform::OperatorSettings& settings, const std::filesystem::path& folder) {
  m_constants = LoadTerminalConstants(settings);
  InitFirmwareImageApdu(m_listA, settings, folder);
  InitFirmwareImageFM15160(m_listB, settings, folder);
}

PosTerminal::~PosTerminal() {
  // Waits for a command still running on another thread before the reader goes away.
  std::lock_guard lock(m_lock);
  if (m_reader) m_reader->Close();
  m_reader.reset();
  m_listA.clear();
  m_listB.clear();
}

IDeviceEnumerator& PosTerminal::Enumerator() const {
  return m_devices.enumerator != nullptr ? *m_devices.enumerator : SystemDeviceEnumerator();
}

int PosTerminal::GetPosStatus() {
  // The outcome of the connect is not tested here: the flags it leaves behind show how far it got,
  // and PosStatusCode ranks them.
  if (!m_initSuccess) ConnectPos();
  PosFlags flags;
  flags.serviceRunning = m_serviceRunning;
  flags.resOk = m_resOk;
  flags.hasReader = m_hasReader;
  flags.initSuccess = m_initSuccess;
  flags.inWork = m_inWork;
  return PosStatusCode(flags);
}

void PosTerminal::ConnectPos() {
  std::lock_guard lock(m_lock);
  // Tested again under the lock: another worker may have opened it meanwhile.
  if (m_initSuccess) return;
  // A service that answers has just given a PC/SC context: the second
  // question needs no second context.
  const SCardServiceCheck service = CheckSCardService();
  // Neither this flag nor the next stops the search below; they only explain the failure when no
  // reader is found.
  m_serviceRunning = service.running;
  m_resOk = service.answered || Enumerator().PcscContextAvailable();
  const std::string path = FindPosReader();
  if (path.empty()) return;
  // The reader object is reused for later connects. Closing it drops its worker but keeps its last
  // status, which ReaderStatus can still report.
  if (!m_reader) m_reader = std::make_unique<ReaderComm>(m_devices.config, m_devices.backend);
  if (!m_reader->Open(path)) return;
  m_devicePath = path;
  // From here the terminal counts as open. A reply that fails its check further down ends the
  // sequence but leaves this flag set; a transport failure makes SendCmd clear it again.
  m_initSuccess = true;
  m_inWork = m_reader->InWork();
  if (!m_inWork) return;  // waits for firmware: type, version and id stay as they were

  std::string reply;
  if (!SendCmd("FF00000014", reply)) return;
  const auto id = ParseIdentification(reply);
  if (!id) return;
  m_type = id->type;
  m_version = id->version;
  g_strPosid = id->posid;

  if (!SendCmd("00A40000023F01", reply)) return;
  if (m_constants.record.empty()) return;  // the operator supplied no valid record
  if (!SendCmd("00D68B0082" + m_constants.record, reply)) return;
  if (!SendCmd("00B0850280", reply)) return;
  // The command asks for 0x80 = 128 bytes, which is 256 hex digits, and the status word adds 4
  // more.
  if (reply.size() < kDataBlockDigits + 4) return;  // no whole data block
  g_strPosData = reply.substr(0, kDataBlockDigits);
}

bool PosTerminal::SendCmd(const std::string& command, std::string& reply) {
  std::lock_guard lock(m_lock);
  std::string saved;
  bool resent = false;
  reply.clear();
  bool sent = m_reader && m_reader->Transmit(command, reply);
  while (sent) {
    // Only the first busy reply causes a resend. If "BC01" is answered by "BC01" again, the second
    // one fails the check and the caller gets "BC01BC01"; if the resend brings "6A82", the caller
    // gets "6A82BC01".
    if (reply.size() == 4 && reply.starts_with("BC") && !resent) {
      saved = reply;
      resent = true;
      sent = m_reader->Transmit(command, reply);
      continue;
    }
    if (ReplyPasses(command, reply)) return true;
    reply += saved;
    return false;
  }
  // Without a reader object the status is 0 and the reply becomes "FFFF0".
  const int32_t status = m_reader ? m_reader->Status() : 0;
  reply = TransportFailureReply(status);
  // A command refused before any I/O leaves the device open.
  if (m_reader && m_reader->IsOpen()) return false;
  if (m_reader) m_reader->Close();
  m_initSuccess = false;
  RestartAfterTimeout(status);
  return false;
}

void PosTerminal::RestartAfterTimeout(int32_t status) {
  if (status == kStatusTimeout && m_devices.config.restartServiceOnTimeout) ServiceRestart();
}

bool PosTerminal::IsOldVerPos() {
  std::lock_guard lock(m_lock);
  return IsOldVersion(m_type, m_version);
}

bool PosTerminal::EnterUpdate() {
  std::lock_guard lock(m_lock);
  std::string reply;
  if (m_type != "4") return SendCmd("BFAC000600", reply);
  if (m_constants.updatePattern.empty()) return false;  // no valid pattern from the operator
  return SendCmd(m_constants.updatePattern, reply);
}

template <class TypeTest>
void PosTerminal::SendIgnored(const std::string& command, TypeTest typeOk) {
  std::lock_guard lock(m_lock);
  // Tested under the lock, so the terminal cannot be closed or replaced between the test and the
  // command. The reply is dropped, but a transport failure still closes the terminal inside
  // SendCmd.
  if (!m_initSuccess || !m_inWork || !typeOk(m_type)) return;
  std::string reply;
  SendCmd(command, reply);
}

namespace {
bool NotType2(const std::string& type) { return type != "2"; }
bool Type4(const std::string& type) { return type == "4"; }
}  // namespace

void PosTerminal::SendC7() { SendIgnored("BCC7000000", NotType2); }
void PosTerminal::SignalFailure() { SendIgnored("BFBB030000", NotType2); }
void PosTerminal::SignalSuccess() { SendIgnored("BFBB000000", NotType2); }

void PosTerminal::ClearDisplay() {
  // Holding the lock keeps other threads' commands from coming between the two. If the first one
  // loses the terminal, the second finds m_initSuccess false and is not sent.
  std::lock_guard lock(m_lock);
  SendIgnored("BFDE000000", Type4);
  SendIgnored("BFDF000000", Type4);
}

void PosTerminal::ClearBalance() { SendIgnored("BFDF000000", Type4); }

void PosTerminal::ShowAmount(const std::string& cents) {
  // A text that is not 8 characters long yields no command, and nothing is sent.
  if (const auto command = AmountCommand("BFDC000003", cents)) SendIgnored(*command, Type4);
}

void PosTerminal::ShowBalance(const std::string& cents) {
  if (const auto command = AmountCommand("BFDD000003", cents)) SendIgnored(*command, Type4);
}

void PosTerminal::ClosePos() {
  std::lock_guard lock(m_lock);
  int32_t status = 0;
  if (m_reader) {
    m_reader->Close();
    status = m_reader->Status();
  }
  // Only the open flag is cleared: type, version, device path and m_inWork keep their last values,
  // so test m_initSuccess before relying on them.
  m_initSuccess = false;
  RestartAfterTimeout(status);
}

std::string PosTerminal::FindPosReader() {
  // Cleared first, so a reader that has been unplugged since the last search is no longer
  // reported.
  m_hasReader = false;
  std::vector<std::string> readers;
  EnumReaders(readers, m_devices.config, Enumerator());
  if (readers.empty()) return {};
  m_hasReader = true;
  return readers.front();
}

// Returns a copy made under the lock, because ConnectPos may rewrite the string on another thread.
std::string PosTerminal::GetPosVer() {
  std::lock_guard lock(m_lock);
  return m_version;
}

std::string PosTerminal::GetPosType() {
  std::lock_guard lock(m_lock);
  return m_type;
}

std::string PosTerminal::DevicePath() {
  std::lock_guard lock(m_lock);
  return m_devicePath;
}

int32_t PosTerminal::ReaderStatus() {
  std::lock_guard lock(m_lock);
  return m_reader ? m_reader->Status() : 0;
}

// The library's own terminal is built on the first call that finds none installed, so its
// constructor does not load the system settings while a test's terminal is in place.
PosTerminal& ThePosTerminal() {
  if (PosTerminal* installed = g_installed.load()) return *installed;
  static PosTerminal terminal;
  return terminal;
}

void InstallPosTerminal(PosTerminal* terminal) { g_installed.store(terminal); }
