#pragma once
// The control's globals: the terminal id, the merchant id field and the trade
// time of the card-server messages, the working date of GetDateTime, and the
// card kind of the last detection. The page's thread and the resend thread
// both use them: texts are read as whole copies under a lock.
#include <atomic>
#include <mutex>
#include <string>

namespace ambrix {

struct ControlSettings;

// A text global shared between threads.
class LockedText {
 public:
  LockedText() = default;
  LockedText(const LockedText&) = delete;
  LockedText& operator=(const LockedText&) = delete;

  std::string Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

extern LockedText g_strPosid;      // 12 characters, set by the terminal connect
extern LockedText g_strMeroid;     // 20 digits: the merchant id field of the messages
extern LockedText g_strTradeTime;  // 14 digits: date and time of the current trade
// Card detection's result: 1 the CPU path, 0 the M1 path.
extern std::atomic<int> g_bCpuCard;
// 0 an M1 card, 1 a CPU card, 4 the card that answers the search with "FF".
extern std::atomic<int> g_nCardType;

// The working date ("%04d%02d%02d"): empty until GetDateTime or a card-server
// reply sets it.
std::string GetWorkDate();
// Takes a reply's date as the working date when it is 8 digits that form a
// real date; anything else leaves the date as it was and returns false.
bool SetWorkDate(const std::string& date);
// Today's date becomes the working date while it is empty; returns the
// working date afterwards. One step under the lock, so a reply's date is never
// overwritten.
std::string WorkDateOr(const std::string& today);

// The globals as the control loads: terminal id, trade time and working date
// empty, the merchant id field the operator's default, both card flags 1.
void ResetControlGlobals(const ControlSettings& settings);

}  // namespace ambrix
