#pragma once
// One page call at a time for the whole module. Every CrdMan object of the
// process shares the terminal, the card manager with its current city object
// and the result record, whatever thread created it; the page calls that use
// them take a turn here first. Turns come in the order they were asked for;
// a caller that does not get its turn by its deadline (on the clock seam)
// goes without.
//
// Every member may be called from any thread; a turn is not re-entrant.
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/time/StopFlag.h"

namespace ambrix {

class PageTurns {
 public:
  PageTurns() = default;
  PageTurns(const PageTurns&) = delete;
  PageTurns& operator=(const PageTurns&) = delete;

  // Waits for the turn until `deadline`: true when the caller has it (and
  // must Release it), false when the deadline came first.
  bool Take(std::chrono::steady_clock::time_point deadline);
  // Hands the turn to the first waiting caller, or frees it.
  void Release();

 private:
  std::mutex m_mutex;
  bool m_taken = false;
  // Each waiting caller's wake, in the order they came.
  std::deque<std::shared_ptr<platform::StopState>> m_waiting;
};

// A turn for the life of the object, waited for at most `patience`.
class PageTurn {
 public:
  PageTurn(PageTurns& turns, std::chrono::milliseconds patience);
  ~PageTurn();
  PageTurn(const PageTurn&) = delete;
  PageTurn& operator=(const PageTurn&) = delete;

  // Whether the caller got the turn.
  explicit operator bool() const { return m_held; }

 private:
  PageTurns& m_turns;
  bool m_held;
};

}  // namespace ambrix
