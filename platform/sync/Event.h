#pragma once
// Auto- or manual-reset event in place of the Windows event object.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
 public:
  enum class Reset { Auto, Manual };

  explicit Event(Reset mode = Reset::Auto, bool signalled = false) : mode_(mode), signalled_(signalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event: an auto-reset event releases one waiter, a manual one all.
  void Set();
  void Clear();

  // Waits until signalled; an auto-reset event is cleared by the wait that
  // takes it. Returns false when the time-out passes first.
  bool WaitFor(std::chrono::milliseconds timeout);
  void Wait();

 private:
  const Reset mode_;
  bool signalled_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace platform
