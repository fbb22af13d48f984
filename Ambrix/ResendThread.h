#pragma once
// The resend thread of the result record: it runs a delivery pass at once
// and then one every 60 seconds (on the clock seam) until a pass says it is
// done. At most one runs: starting it while it runs leaves it to its
// schedule. Stop wakes a waiting thread, ends it and joins it; nothing starts
// afterwards.
//
// A module that must not be unloaded while the thread runs gets `hold`
// called before the thread starts and `release` when it has ended.
//
// Every member may be called from any thread but the resend thread itself.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/time/StopFlag.h"

namespace ambrix {

struct ModuleHold {
  std::function<void()> hold;
  std::function<void()> release;
};

class ResendThread {
 public:
  // One delivery attempt: true when the thread is done (nothing left, or
  // delivered), false to wait and try again.
  using Pass = std::function<bool()>;

  static constexpr std::chrono::milliseconds kInterval{60000};

  explicit ResendThread(Pass pass, ModuleHold hold = {});
  ~ResendThread();  // Stop()
  ResendThread(const ResendThread&) = delete;
  ResendThread& operator=(const ResendThread&) = delete;

  // Starts the thread unless Stop was called; a running thread is woken for
  // a pass instead. A thread that cannot be made now is tried again every
  // 100 ms.
  void Start();
  // Ends and joins the thread.
  void Stop();

  // Delivery passes run so far by all threads.
  int Passes() const;
  // Waits (real time, at most `limit`) until no thread runs.
  bool WaitUntilIdle(std::chrono::milliseconds limit) const;

 private:
  void Run();
  // Waits until `deadline` on the clock or a wake; true when Stop asked the
  // thread to end first.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

  const Pass m_pass;
  const ModuleHold m_hold;
  // Its mutex guards the members below and its condition announces their
  // changes; it is set while the thread should not wait (a stop or a wake).
  const std::shared_ptr<platform::StopState> m_state = std::make_shared<platform::StopState>();
  std::thread m_thread;
  bool m_running = false;
  bool m_stopping = false;
  bool m_wake = false;  // Start asked the running thread for a pass now
  int m_passes = 0;
};

}  // namespace ambrix
