#include "Ambrix/ResendThread.h"

#include <system_error>

#include "platform/time/Clock.h"

namespace ambrix {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartRetry = 100ms;

}  // namespace

ResendThread::ResendThread(Pass pass, ModuleHold hold) : m_pass(std::move(pass)), m_hold(std::move(hold)) {}

ResendThread::~ResendThread() { Stop(); }

void ResendThread::Start() {
  for (;;) {
    std::unique_lock lock(m_state->mutex);
    if (m_stopping) return;
    if (m_running) {
      // The running thread makes a pass now rather than at its schedule.
      m_wake = true;
      m_state->set = true;
      lock.unlock();
      m_state->cv.notify_all();
      return;
    }
    // The thread that ended last is joined before a new one takes its place,
    // without the lock: it may still need it on its way out.
    if (m_thread.joinable()) {
      std::thread ended = std::move(m_thread);
      lock.unlock();
      ended.join();
      continue;
    }
    if (m_hold.hold) m_hold.hold();
    try {
      m_thread = std::thread([this] { Run(); });
      m_running = true;
      return;
    } catch (const std::system_error&) {
      if (m_hold.release) m_hold.release();
    }
    lock.unlock();
    platform::SleepFor(kStartRetry);
  }
}

void ResendThread::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(m_state->mutex);
    m_stopping = true;
    m_state->set = true;
    thread = std::move(m_thread);
  }
  m_state->cv.notify_all();
  if (thread.joinable()) thread.join();
}

int ResendThread::Passes() const {
  std::lock_guard lock(m_state->mutex);
  return m_passes;
}

bool ResendThread::WaitUntilIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_state->mutex);
  return m_state->cv.wait_for(lock, limit, [&] { return !m_running; });
}

void ResendThread::Run() {
  for (;;) {
    {
      std::lock_guard lock(m_state->mutex);
      m_wake = false;
      m_state->set = m_stopping;
      if (m_stopping) break;
    }
    const bool done = m_pass();
    // The next pass is due a minute after this one ended, counted from before
    // the pass is reported.
    const auto next = platform::CurrentClock().Monotonic() + kInterval;
    bool end = false;
    {
      std::lock_guard lock(m_state->mutex);
      ++m_passes;
      // A start asked for during the pass (a trade's send failed meanwhile)
      // gets a pass of its own; decided under the lock that Start takes, so
      // no such request is lost.
      end = m_stopping || (done && !m_wake);
      if (end) m_running = false;
    }
    m_state->cv.notify_all();
    if (end) break;
    if (WaitUntil(next)) break;
  }
  {
    std::lock_guard lock(m_state->mutex);
    m_running = false;
  }
  m_state->cv.notify_all();
  // Last: the module may go once this returns.
  if (m_hold.release) m_hold.release();
}

bool ResendThread::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_state->mutex);
  platform::CurrentClock().WaitUntil(m_state, lock, deadline);
  return m_stopping;
}

}  // namespace ambrix
