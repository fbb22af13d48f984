#pragma once
// Runs the update check beside the UI thread and hands its result back to
// the UI thread, so a slow update server never freezes the window. One check
// at a time. UI thread.
#include <functional>
#include <memory>
#include <thread>

class QObject;

class UpdateCheckRunner {
 public:
  // `onResult` runs on `receiver`'s thread with CheckUpdate's result, unless
  // the runner is gone by then.
  UpdateCheckRunner(QObject* receiver, std::function<void(int)> onResult);
  // Drops a result still to come; a check still running is left to end on
  // its own (its state is shared, it touches nothing of the receiver).
  ~UpdateCheckRunner();
  UpdateCheckRunner(const UpdateCheckRunner&) = delete;
  UpdateCheckRunner& operator=(const UpdateCheckRunner&) = delete;

  // Starts a check; false while the last one still runs or when no thread
  // could be created.
  bool Start();
  bool IsRunning() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;
};
