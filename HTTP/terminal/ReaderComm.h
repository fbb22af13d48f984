#pragma once
// The link to a card terminal, by PC/SC reader name or HID device path. One
// command in, as hex text of either case; the reply out, as upper-case hex.
// All device I/O of an open device runs on a private worker thread, so a hung
// device stack holds the caller no longer than the configured time-outs. A
// worker that times out is abandoned, never killed: its state lives in a
// block that it co-owns, so it can finish late without touching a newer
// device.
//
// Not thread-safe: the terminal layer serialises every call under its lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "terminal/IDeviceBackend.h"
#include "terminal/ReaderConfig.h"
#include "terminal/ReaderStatus.h"

class ReaderComm {
 public:
  // Starts `body` on a new thread that nobody joins; false when no thread
  // could be created.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;

  explicit ReaderComm(ReaderConfig config = HttpReaderConfig(), std::shared_ptr<IDeviceBackend> backend = nullptr,
                      ThreadStarter starter = nullptr);
  ~ReaderComm();
  ReaderComm(const ReaderComm&) = delete;
  ReaderComm& operator=(const ReaderComm&) = delete;

  // Opens a reader by PC/SC name or a HID device by path (any name that is not
  // a supported reader name). With a worker running nothing is reopened: the
  // result is whether `name` is the open device's name.
  bool Open(const std::string& name);
  // Releases the device and stops the worker; also when nothing is open.
  void Close();
  // One raw exchange. False when nothing is open (status 0), when the command
  // is malformed (kStatusBadCommand, the device stays open), or when the
  // transport fails (its status; the device is closed).
  bool Exchange(const std::string& command, std::string& reply);
  // Exchange plus the T=0 reply rules for PC/SC readers.
  bool Transmit(const std::string& command, std::string& reply);
  // A PC/SC transaction on the open reader: between the two, no other
  // program sharing the reader gets a command through. A HID device is never
  // shared: both succeed at once. False as for Exchange (a failure of the
  // device stack closes the device).
  bool BeginTransaction();
  bool EndTransaction();

  // Result of the last connect or exchange.
  int32_t Status() const { return m_status; }
  // The terminal is in its working state (not waiting for firmware).
  bool InWork() const { return m_inWork; }
  bool IsHid() const { return m_isHid; }
  bool IsOpen() const { return m_worker != nullptr; }
  const std::string& DeviceName() const { return m_deviceName; }
  const ReaderConfig& Config() const { return m_config; }

 private:
  struct WorkerBlock;
  enum class Job { Exchange, BeginTransaction, EndTransaction };

  // Hands one job to the worker and waits for it; false (the device closed)
  // when it fails or times out.
  bool RunJob(Job job);

  bool StartWorker();
  static void WorkerThreadProc(const std::shared_ptr<WorkerBlock>& block);
  static void WorkerLoop(WorkerBlock& block);
  static void WorkerConnect(WorkerBlock& block);
  static void WorkerExchange(WorkerBlock& block);
  static void WorkerTransaction(WorkerBlock& block);
  static void ReleaseDevice(WorkerBlock& block);

  ReaderConfig m_config;
  std::shared_ptr<IDeviceBackend> m_backend;
  ThreadStarter m_startThread;
  std::shared_ptr<WorkerBlock> m_worker;  // empty when no worker runs
  int32_t m_status = 0;
  std::string m_deviceName;
  bool m_inWork = false;
  bool m_shared = false;
  bool m_isHid = false;
};
