/*
 * Passes one turn from caller to caller. Take gets a free turn at once or queues a wake and waits
 * on it; Release gives the turn straight to the front waiter, so no newcomer slips in between.
 */
#include "Ambrix/PageTurns.h"

#include <algorithm>

#include "platform/time/Clock.h"

namespace ambrix {

bool PageTurns::Take(std::chrono::steady_clock::time_point deadline) {
  auto wake = std::make_shared<platform::StopState>();
  {
    std::lock_guard lock(m_mutex);
    if (!m_taken && m_waiting.empty()) {
      m_taken = true;
      return true;
    }
    m_waiting.push_back(wake);
  }
  {
    std::unique_lock lock(wake->mutex);
    if (platform::CurrentClock().WaitUntil(wake, lock, deadline)) return true;
  }
  // Too late, unless the turn was handed over meanwhile: Release hands it
  // over under m_mutex, so this look is final.
  std::lock_guard lock(m_mutex);
  // Same lock order as in Release, m_mutex before the wake's, so the two cannot deadlock.
  std::lock_guard handed(wake->mutex);
  if (wake->set) return true;
  // Still queued for certain: Release removes a wake and sets it in one step under m_mutex.
  m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), wake));
  return false;
}

void PageTurns::Release() {
  std::shared_ptr<platform::StopState> next;
  {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
      m_taken = false;
      return;
    }
    next = std::move(m_waiting.front());
    m_waiting.pop_front();
    std::lock_guard handed(next->mutex);
    // m_taken stays true, since the turn changes hands without becoming free.
    next->set = true;
  }
  next->cv.notify_all();
}

PageTurn::PageTurn(PageTurns& turns, std::chrono::milliseconds patience)
    : m_turns(turns), m_held(turns.Take(platform::CurrentClock().Monotonic() + patience)) {}

PageTurn::~PageTurn() {
  // A release without the turn would give away another caller's.
  if (m_held) m_turns.Release();
}

}  // namespace ambrix
