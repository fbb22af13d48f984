/*
 * Runs a body on a thread that first waits for Resume and then publishes its result through
 * atomics. The two helper functions retry thread creation, which can fail when the system is short
 * of resources.
 */
#include "CWorkerThread.h"

#include <system_error>

#include "platform/time/Clock.h"

CWorkerThread::CWorkerThread(std::function<int()> body) : m_body(std::move(body)) {
  m_thread = std::thread([this] { Run(); });
}

CWorkerThread::~CWorkerThread() {
  {
    std::lock_guard lock(m_mutex);
    // A body that was resumed is never cancelled: the destructor waits for it to finish.
    if (!m_bResume) m_bCancel = true;
  }
  m_resumed.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void CWorkerThread::Resume() {
  {
    std::lock_guard lock(m_mutex);
    m_bResume = true;
  }
  m_resumed.notify_one();
}

bool CWorkerThread::GetExitCode(int& code) const {
  code = m_nExitCode.load(std::memory_order_acquire);
  return true;
}

void CWorkerThread::Run() {
  {
    std::unique_lock lock(m_mutex);
    m_resumed.wait(lock, [this] { return m_bResume || m_bCancel; });
    if (m_bCancel) return;
  }
  int code = m_body();
  if (code == STILL_ACTIVE) code = -1;
  // Release: what the body wrote is visible to whoever reads the exit code.
  m_nExitCode.store(code, std::memory_order_release);
  // Stored after the code, so whoever sees HasEnded return true also reads the final exit code.
  m_bEnded.store(true, std::memory_order_release);
}

std::shared_ptr<CWorkerThread> BeginWorkerThread(std::function<int()> body, int attempts,
                                                 std::chrono::milliseconds interval) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      return std::make_shared<CWorkerThread>(body);
    } catch (const std::system_error&) {
      // No pause follows the last try: 3 attempts 500 ms apart pause twice, 1000 ms in all.
      if (attempt < attempts) platform::SleepFor(interval);
    }
  }
  return nullptr;
}

std::thread BeginRunningThread(std::function<void()> body, int attempts, std::chrono::milliseconds interval) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      return std::thread(body);
    } catch (const std::system_error&) {
      if (attempt < attempts) platform::SleepFor(interval);
    }
  }
  return {};
}
