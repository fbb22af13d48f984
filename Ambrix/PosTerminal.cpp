/*
 * Drives one card terminal through a ReaderComm, exchanging commands and replies as hex text.
 * ConnectPos looks for a reader, opens it and identifies the terminal, leaving its progress in
 * flags that GetPosStatus turns into a status code. Commands go through SendCmd, which holds the
 * recursive lock, so methods already holding it can call it. When the transport fails there, the
 * reader is closed and m_initSuccess cleared, and the next GetPosStatus or ConnectReader connects
 * afresh. A card operation outlives such a reconnect, because ConnectPos begins a new transaction
 * for it.
 */
#include "Ambrix/PosTerminal.h"

#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "terminal/IDeviceBackend.h"
#include "terminal/IDeviceEnumerator.h"
#include "terminal/PosTerminalRules.h"
#include "terminal/ReaderComm.h"
#include "terminal/ReaderEnum.h"
#include "terminal/SCardService.h"

namespace ambrix {
namespace {

std::atomic<PosTerminal*> g_installed{nullptr};

bool AnyType(const std::string&) { return true; }
bool Type4(const std::string& type) { return type == "4"; }

}  // namespace

PosTerminal::PosTerminal(PosTerminalDevices devices, std::string record)
    : m_devices(std::move(devices)), m_record(std::move(record)) {}

PosTerminal::~PosTerminal() {
  std::lock_guard lock(m_lock);
  if (m_reader) m_reader->Close();
  m_reader.reset();
}

std::string PosTerminal::DefaultRecord() { return CurrentSettings().terminalRecord; }

IDeviceEnumerator& PosTerminal::Enumerator() const {
  return m_devices.enumerator != nullptr ? *m_devices.enumerator : SystemDeviceEnumerator();
}

// A failed connect is not reported as such: ConnectPos stops at the step that failed, and the
// flags it set up to there decide the code.
int PosTerminal::GetPosStatus() {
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
  if (m_initSuccess) return;  // another thread opened it meanwhile
  // A service that answers has just given a PC/SC context: the second
  // question needs no second context.
  const SCardServiceCheck service = CheckSCardService();
  m_serviceRunning = service.running;
  m_resOk = service.answered || Enumerator().PcscContextAvailable();
  const std::string path = FindPosReader();
  if (path.empty()) return;
  // The reader object is made once and reused by later connects; disconnecting only closes it, so
  // ReaderStatus can still ask it for a status.
  if (!m_reader) m_reader = std::make_unique<ReaderComm>(m_devices.config, m_devices.backend, m_devices.startThread);
  if (!m_reader->Open(path)) {
    NoteReaderFailure();
    return;
  }
  m_devicePath = path;
  // Set before the first command: from here a transport failure in SendCmd or a failed transaction
  // start clears it again through ForgetClosedReader.
  m_initSuccess = true;
  m_inWork = m_reader->InWork();
  if (!m_inWork) return;  // waits for firmware: type, version and id stay as they were
  // A card operation that began while the terminal was closed gets its transaction here, ahead of
  // the identification, so these commands already run inside it.
  if (m_inOperation && !BeginTransactionLocked()) return;

  std::string reply;
  if (!SendCmd("FF00000014", reply)) return;
  const auto id = ParseIdentification(reply);
  if (!id) return;  // too short to hold the fields: like a failed command
  m_type = id->type;
  m_version = id->version;
  g_strPosid.Set(id->posid);
  if (!SendCmd("00A40000023F01", reply)) return;
  if (m_record.empty()) return;  // the operator supplied no valid record
  // The last header byte, 0x82, is 130, the length of the record in bytes. The result is not
  // tested because nothing follows; a transport failure has already closed the terminal inside
  // SendCmd.
  SendCmd("00D68B0082" + m_record, reply);
}

void PosTerminal::ConnectReader() {
  if (m_initSuccess) return;
  ConnectPos();
}

void PosTerminal::DisConnectReader() {
  if (!m_initSuccess) return;
  std::lock_guard lock(m_lock);
  if (m_devicePath.empty() || !m_reader) return;
  m_reader->Close();
  ForgetClosedReader();
}

// Callers hold the lock. m_inOperation is left alone on purpose: if a card operation is still
// running, the next ConnectPos sees it and begins a new transaction.
void PosTerminal::ForgetClosedReader() {
  m_initSuccess = false;
  m_inTransaction = false;  // closing the connection ended it
}

void PosTerminal::NoteReaderFailure() {
  if (m_reader && m_reader->Status() == kStatusTimeout && m_devices.workerAbandoned) m_devices.workerAbandoned();
}

// Each pass of the loop judges one reply, and the loop ends by return or when a Transmit fails.
// Only the code after the loop treats the failure as one of transport.
bool PosTerminal::SendCmd(const std::string& command, std::string& reply) {
  std::lock_guard lock(m_lock);
  std::string saved;
  bool resent = false;
  reply.clear();
  bool sent = m_reader && m_reader->Transmit(command, reply);
  while (sent) {
    // Only the first busy reply causes a resend. If "BC01" comes twice, the second goes to the
    // check like any other reply, and if rejected the caller gets "BC01BC01".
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
  const int32_t status = m_reader ? m_reader->Status() : 0;
  reply = TransportFailureReply(status);
  NoteReaderFailure();
  // A command refused before any I/O leaves the device open.
  if (m_reader && m_reader->IsOpen()) return false;
  if (m_reader) m_reader->Close();
  ForgetClosedReader();
  return false;
}

bool PosTerminal::BeginCardOperation() {
  std::lock_guard lock(m_lock);
  // Set even if no transaction can begin now, since ConnectPos reads it to begin one later.
  // EndCardOperation is what clears it.
  m_inOperation = true;
  if (!m_initSuccess || m_inTransaction) return true;  // begun by the next connect
  return BeginTransactionLocked();
}

void PosTerminal::EndCardOperation() {
  std::lock_guard lock(m_lock);
  m_inOperation = false;
  if (!m_inTransaction) return;
  // Cleared before the call to the reader, so the operation counts as over whether or not ending
  // the transaction succeeds.
  m_inTransaction = false;
  if (m_initSuccess && m_reader && !m_reader->EndTransaction()) {
    NoteReaderFailure();
    ForgetClosedReader();
  }
}

// The caller holds the lock. A terminal that cannot give a transaction is closed rather than used
// without one, so commands of a card operation are not sent unprotected.
bool PosTerminal::BeginTransactionLocked() {
  if (m_reader && m_reader->BeginTransaction()) {
    m_inTransaction = true;
    return true;
  }
  NoteReaderFailure();
  if (m_reader) m_reader->Close();
  ForgetClosedReader();
  return false;
}

template <class TypeTest>
void PosTerminal::SendIgnored(const std::string& command, TypeTest typeOk) {
  std::lock_guard lock(m_lock);
  // Tested under the same lock that SendCmd takes again, so no other thread can close the terminal
  // or change its type between the test and the send.
  if (!m_initSuccess || !m_inWork || !typeOk(m_type)) return;
  std::string reply;
  SendCmd(command, reply);
}

void PosTerminal::SendC7() { SendIgnored("BCC7000000", AnyType); }
void PosTerminal::SignalFailure() { SendIgnored("BFBB030000", AnyType); }
void PosTerminal::SignalSuccess() { SendIgnored("BFBB000000", AnyType); }

void PosTerminal::ClearDisplay() {
  // The outer lock keeps other threads' commands from falling between the two. If the first one
  // closes the terminal, the second is skipped by SendIgnored's own test.
  std::lock_guard lock(m_lock);
  SendIgnored("BFDE000000", Type4);
  SendIgnored("BFDF000000", Type4);
}

void PosTerminal::ClearBalance() { SendIgnored("BFDF000000", Type4); }
void PosTerminal::ClearAmount() { SendIgnored("BFDE000000", Type4); }

void PosTerminal::ShowAmount(const std::string& cents) {
  if (const auto command = AmountCommand("BFDC000003", cents)) SendIgnored(*command, Type4);
}

void PosTerminal::ShowBalance(const std::string& cents) {
  if (const auto command = AmountCommand("BFDD000003", cents)) SendIgnored(*command, Type4);
}

std::string PosTerminal::FindPosReader() {
  m_hasReader = false;
  std::vector<std::string> readers;
  EnumReaders(readers, m_devices.config, Enumerator());
  if (readers.empty()) return {};
  m_hasReader = true;
  return readers.front();
}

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

PosTerminal& ThePosTerminal() {
  if (PosTerminal* installed = g_installed.load()) return *installed;
  // Built on the first call that finds nothing installed. The operator's record is read from the
  // settings at that moment and kept in m_record, so later changes to the settings do not reach
  // it.
  static PosTerminal terminal;
  return terminal;
}

void InstallPosTerminal(PosTerminal* terminal) { g_installed.store(terminal); }

}  // namespace ambrix
