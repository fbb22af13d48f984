#pragma once
// The worker convention's thread: created suspended, resumed by the wait
// dialog, polled for its exit code. Nothing kills it; its owner joins it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CWorkerThread {
 public:
  // The exit code reported while the thread runs (or has not been resumed).
  static constexpr int STILL_ACTIVE = 259;

  // Creates the thread suspended: `body` runs once Resume is called. Throws
  // std::system_error when the system cannot create a thread.
  explicit CWorkerThread(std::function<int()> body);
  // Joins the thread; a thread that was never resumed ends without running
  // its body.
  ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  void Resume();
  // The body's result once it has returned, STILL_ACTIVE before. A body that
  // returns STILL_ACTIVE itself ends with -1, so that it is not taken for a
  // running thread. Always succeeds (the Windows call may fail).
  bool GetExitCode(int& code) const;
  bool HasEnded() const { return m_bEnded.load(std::memory_order_acquire); }

 private:
  void Run();

  std::function<int()> m_body;
  std::mutex m_mutex;
  std::condition_variable m_resumed;
  bool m_bResume = false;
  bool m_bCancel = false;
  std::atomic<int> m_nExitCode{STILL_ACTIVE};
  std::atomic<bool> m_bEnded{false};
  std::thread m_thread;
};

// Creates a suspended worker with up to `attempts` tries, `interval` apart
// (through the sleeper seam); nullptr when every try failed.
std::shared_ptr<CWorkerThread> BeginWorkerThread(std::function<int()> body, int attempts = 3,
                                                 std::chrono::milliseconds interval = std::chrono::milliseconds(500));

// Starts `body` on a running thread with up to `attempts` tries, `interval`
// apart; a thread that could not be created is returned not joinable.
std::thread BeginRunningThread(std::function<void()> body, int attempts, std::chrono::milliseconds interval);
