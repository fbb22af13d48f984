#pragma once
// The card terminal as the library sees it: finds and opens it, identifies
// it, reports its state as one status code, sends every command under one
// recursive lock with the reply check, drives the display and signal
// commands, and writes new firmware into a terminal that waits for it.
//
// One module-level object (ThePosTerminal) owns the one reader device. Every
// member may be called from any thread; the flags are read without the lock,
// everything else holds it. Waits go through the clock seam.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "terminal/ReaderConfig.h"
#include "terminal/TerminalConstants.h"

class IDeviceBackend;
class IDeviceEnumerator;
class ReaderComm;

namespace platform {
class OperatorSettings;
}

// Where the terminal layer finds its devices.
struct PosTerminalDevices {
  ReaderConfig config = HttpReaderConfig();
  std::shared_ptr<IDeviceBackend> backend;  // null: pcsc-lite and hidraw
  IDeviceEnumerator* enumerator = nullptr;  // null: the system's; must outlive the terminal
};

class PosTerminal {
 public:
  // System devices; the operator settings of the application folder.
  PosTerminal();
  // The terminal constants and firmware lists come from `settings`; relative
  // image file names are taken from `folder`.
  PosTerminal(PosTerminalDevices devices, const platform::OperatorSettings& settings,
              const std::filesystem::path& folder);
  ~PosTerminal();
  PosTerminal(const PosTerminal&) = delete;
  PosTerminal& operator=(const PosTerminal&) = delete;

  // Connects when the terminal is not open, then 0, 830003, 830002, 830001,
  // 820002 or 820001.
  int GetPosStatus();
  // The connect sequence: service, context, search, open, and for a terminal
  // in its working state identification, terminal file, fixed record and
  // data block (g_strPosid, g_strPosData). Takes the lock; does nothing when
  // the terminal is open already.
  void ConnectPos();
  // One command with the reply check and the single resend after a busy
  // "BCxx" reply. On a failed check the reply is followed by the busy reply
  // (if any) and the terminal stays open; on a transport failure the reply is
  // "FFFF" and the reader's status, the terminal is closed, and after a
  // time-out the smart-card service is restarted.
  bool SendCmd(const std::string& command, std::string& reply);

  bool IsOldVerPos();
  bool EnterUpdate();
  // Signals and display: sent only to an open terminal in its working state
  // of the right type; replies are ignored.
  void SendC7();
  void SignalFailure();
  void SignalSuccess();
  void ClearDisplay();
  void ClearBalance();
  void ShowAmount(const std::string& cents);
  void ShowBalance(const std::string& cents);

  // Closes the reader device (under the lock) and restarts the smart-card
  // service when it had timed out.
  void ClosePos();
  // The first supported terminal present ("" when none); sets HasReader.
  std::string FindPosReader();
  std::string GetPosVer();
  std::string GetPosType();

  // Firmware: true when a fresh connect finds the terminal waiting for
  // firmware (false at once while it is open).
  bool PosInUpdate();
  // 0 list A written, 1 list B written, -1 no terminal or one in its working
  // state, -2 a command failed or the list is not available. A terminal that
  // waited for firmware is closed afterwards, whatever the result.
  int UpdateFirmware();
  // Sends list B to the open terminal, back to back; true when every packet
  // passed or the terminal left the bus on the finishing packet.
  bool WriteFirmwareListB();

  bool ResOk() const { return m_resOk; }
  bool HasReader() const { return m_hasReader; }
  bool PosInitSuccess() const { return m_initSuccess; }
  bool PosInWork() const { return m_inWork; }

  std::string DevicePath();
  // The reader device's last status; 0 when no reader device exists yet.
  int32_t ReaderStatus();
  const std::vector<std::string>& FirmwareListA() const { return m_listA; }
  const std::vector<std::string>& FirmwareListB() const { return m_listB; }
  const ReaderConfig& Config() const { return m_devices.config; }
  IDeviceEnumerator& Enumerator() const;
  // The terminal lock, for the connect and disconnect paths of the exports.
  std::recursive_mutex& Lock() { return m_lock; }

 private:
  // Writes the list of the open terminal's chip: UpdateFirmware's results.
  int WriteFirmware();
  void Init(const platform::OperatorSettings& settings, const std::filesystem::path& folder);
  // Sends `command` only to an open terminal in its working state whose type
  // passes `typeOk`.
  template <class TypeTest>
  void SendIgnored(const std::string& command, TypeTest typeOk);
  void RestartAfterTimeout(int32_t status);

  PosTerminalDevices m_devices;
  TerminalConstants m_constants;
  std::string m_type;
  std::atomic<bool> m_serviceRunning{false};
  std::atomic<bool> m_resOk{false};
  std::atomic<bool> m_hasReader{false};
  std::string m_devicePath;
  std::unique_ptr<ReaderComm> m_reader;
  std::atomic<bool> m_initSuccess{false};
  std::atomic<bool> m_inWork{false};
  std::string m_version;
  std::vector<std::string> m_listA;
  std::vector<std::string> m_listB;
  std::recursive_mutex m_lock;
};

// The module's terminal. Tests may install their own (nullptr restores the
// library's); the caller keeps ownership.
PosTerminal& ThePosTerminal();
void InstallPosTerminal(PosTerminal* terminal);
