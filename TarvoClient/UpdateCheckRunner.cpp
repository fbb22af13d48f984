/*
 * Runs one update check on a worker thread and posts its result to the receiver's event loop.
 * Runner, worker and posted call each hold the shared block, so it outlives whichever ends first.
 */
#include "UpdateCheckRunner.h"

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <system_error>

#include "CAutoUpdater.h"

struct UpdateCheckRunner::Shared {
  std::mutex mutex;
  QObject* receiver = nullptr;  // null once the runner is gone
  std::function<void(int)> onResult;
  bool running = false;
};

UpdateCheckRunner::UpdateCheckRunner(QObject* receiver, std::function<void(int)> onResult)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->receiver = receiver;
  m_shared->onResult = std::move(onResult);
}

UpdateCheckRunner::~UpdateCheckRunner() {
  bool running = false;
  {
    std::lock_guard lock(m_shared->mutex);
    // The worker tests the receiver and posts under this same mutex, so after this line it posts
    // nothing more.
    m_shared->receiver = nullptr;
    running = m_shared->running;
  }
  if (!m_thread.joinable()) return;
  // Joining a running check would block here until it ended. Once `running` is false, the join
  // waits just for the thread's last steps.
  if (running) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

bool UpdateCheckRunner::IsRunning() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->running;
}

bool UpdateCheckRunner::Start() {
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->running) return false;
    m_shared->running = true;
  }
  // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
  // program.
  if (m_thread.joinable()) m_thread.join();
  // Built here: it reads the application's settings on the UI thread.
  auto updater = std::make_shared<CAutoUpdater>();
  try {
    m_thread = std::thread([shared = m_shared, updater] {
      const int result = updater->CheckUpdate();
      std::lock_guard lock(shared->mutex);
      shared->running = false;
      if (shared->receiver == nullptr) return;
      QMetaObject::invokeMethod(
          shared->receiver,
          [shared, result] {
            std::function<void(int)> onResult;
            {
              std::lock_guard lock(shared->mutex);
              if (shared->receiver == nullptr) return;
              // Copied so that the callback runs without the lock; it may then call Start or
              // IsRunning, which take the same mutex.
              onResult = shared->onResult;
            }
            onResult(result);
          },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->running = false;
    return false;
  }
  return true;
}
