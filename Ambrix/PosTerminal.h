#pragma once
// The control's card terminal: finds and opens it over the reader device
// (PC/SC readers in shared mode), identifies it, sends every command under
// one recursive lock with the reply check, and drives the signal and display
// commands by terminal type. Unlike the desktop library it reads no data
// block at connect, never restarts the smart-card service, and holds a PC/SC
// transaction around each card operation, so another program sharing the
// reader cannot put its commands between the control's.
//
// One module-level object (ThePosTerminal) owns the one reader device. Every
// member may be called from any thread; the flags are read without the lock,
// everything else holds it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Ambrix/ControlReaderConfig.h"

class IDeviceBackend;
class IDeviceEnumerator;
class ReaderComm;

namespace ambrix {

// Where the terminal finds its devices.
struct PosTerminalDevices {
  ReaderConfig config = ControlReaderConfig();
  std::shared_ptr<IDeviceBackend> backend;  // null: pcsc-lite and hidraw
  IDeviceEnumerator* enumerator = nullptr;  // null: the system's; must outlive the terminal
  // Starts the reader device's worker threads (false: none could be made);
  // null: threads of their own that nobody joins.
  std::function<bool(std::function<void()> body)> startThread;
  // Told when the reader device gave up a worker that hung in the device
  // stack (it ends by itself, whenever the call returns).
  std::function<void()> workerAbandoned;
};

class PosTerminal {
 public:
  // `record` is the 130-byte record written at every connect, as 260 hex
  // digits; without one the connect ends after selecting the terminal file.
  explicit PosTerminal(PosTerminalDevices devices = {}, std::string record = DefaultRecord());
  ~PosTerminal();
  PosTerminal(const PosTerminal&) = delete;
  PosTerminal& operator=(const PosTerminal&) = delete;

  // The operator's record (AmbrixTerminalRecord), "" when there is none.
  static std::string DefaultRecord();

  // Connects when the terminal is not open, then 0, 830003, 830002, 830001,
  // 820002 or 820001.
  int GetPosStatus();
  // The connect sequence: service, context, search, open (shared), and for a
  // terminal in its working state the identification (g_strPosid), the
  // terminal file and the fixed record. Takes the lock; does nothing when the
  // terminal is open already.
  void ConnectPos();
  // ConnectPos unless the terminal is open.
  void ConnectReader();
  // Closes an open terminal; the smart-card service is left alone.
  void DisConnectReader();
  // Found, open and in its working state.
  bool IsOpen() const { return m_hasReader && m_initSuccess && m_inWork; }

  // One command with the reply check and the single resend after a busy
  // "BCxx" reply. On a failed check the reply is followed by the busy reply
  // (if any) and the terminal stays open; on a transport failure the reply
  // is "FFFF" and the reader's status, and the terminal is closed.
  bool SendCmd(const std::string& command, std::string& reply);

  // Signals: to an open terminal in its working state, of any type.
  void SendC7();
  void SignalFailure();
  void SignalSuccess();
  // Display: to an open terminal in its working state of type "4" only.
  void ClearDisplay();
  void ClearBalance();
  void ClearAmount();
  void ShowAmount(const std::string& cents);
  void ShowBalance(const std::string& cents);

  // The first supported terminal present ("" when none); sets HasReader.
  std::string FindPosReader();
  std::string GetPosVer();
  std::string GetPosType();

  // A card operation: from Begin to End every command runs inside one PC/SC
  // transaction, begun now when the terminal is open, else as soon as a
  // connect opens it. False when the transaction could not be begun (the
  // terminal is then closed, as after any transport failure).
  bool BeginCardOperation();
  void EndCardOperation();

  // The terminal's time-out for one command.
  std::chrono::milliseconds TimeOut() const { return m_devices.config.timeouts.exchange; }

  bool ResOk() const { return m_resOk; }
  bool HasReader() const { return m_hasReader; }
  bool PosInitSuccess() const { return m_initSuccess; }
  bool PosInWork() const { return m_inWork; }
  std::string DevicePath();
  // The reader device's last status; 0 when no reader device exists yet.
  int32_t ReaderStatus();
  std::recursive_mutex& Lock() { return m_lock; }

 private:
  IDeviceEnumerator& Enumerator() const;
  bool BeginTransactionLocked();
  void ForgetClosedReader();
  // After a failed reader call: a worker that timed out was abandoned.
  void NoteReaderFailure();
  template <class TypeTest>
  void SendIgnored(const std::string& command, TypeTest typeOk);

  PosTerminalDevices m_devices;
  std::string m_record;
  std::atomic<bool> m_serviceRunning{false};
  std::atomic<bool> m_resOk{false};
  std::atomic<bool> m_hasReader{false};
  std::string m_devicePath;
  std::unique_ptr<ReaderComm> m_reader;
  std::atomic<bool> m_initSuccess{false};
  std::atomic<bool> m_inWork{false};
  std::string m_version;
  std::string m_type;
  bool m_inOperation = false;
  bool m_inTransaction = false;
  std::recursive_mutex m_lock;
};

// A card operation for the life of the object (PosTerminal::BeginCardOperation
// and EndCardOperation).
class CardTransaction {
 public:
  explicit CardTransaction(PosTerminal& terminal) : terminal_(terminal) { began_ = terminal_.BeginCardOperation(); }
  ~CardTransaction() { terminal_.EndCardOperation(); }
  CardTransaction(const CardTransaction&) = delete;
  CardTransaction& operator=(const CardTransaction&) = delete;
  bool Began() const { return began_; }

 private:
  PosTerminal& terminal_;
  bool began_ = false;
};

// The control's terminal. Tests may install their own (nullptr restores the
// control's); the caller keeps ownership.
PosTerminal& ThePosTerminal();
void InstallPosTerminal(PosTerminal* terminal);

}  // namespace ambrix
