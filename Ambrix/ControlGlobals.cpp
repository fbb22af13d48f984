/*
 * Defines the state shared between threads and guards the working date with a mutex of its own. A
 * date enters through SetWorkDate, which checks it, or through WorkDateOr, which fills an empty
 * one without a check; ResetControlGlobals empties it again.
 */
#include "Ambrix/ControlGlobals.h"

#include <chrono>

#include "Ambrix/ControlSettings.h"

namespace ambrix {

LockedText g_strPosid;
LockedText g_strMeroid;
LockedText g_strTradeTime;
std::atomic<int> g_bCpuCard{1};
std::atomic<int> g_nCardType{1};

namespace {

std::mutex g_workDateMutex;
std::string g_workDate;

bool IsRealDate(const std::string& date) {
  if (date.size() != 8) return false;
  for (const char c : date)
    if (c < '0' || c > '9') return false;
  // The digit check above must come first: std::stoi throws on letters and would accept a sign or
  // leading blanks.
  const int year = std::stoi(date.substr(0, 4));
  const unsigned month = static_cast<unsigned>(std::stoi(date.substr(4, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(date.substr(6, 2)));
  return year > 0 && std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                                 std::chrono::day{day}}
                         .ok();
}

}  // namespace

std::string GetWorkDate() {
  std::lock_guard lock(g_workDateMutex);
  return g_workDate;
}

bool SetWorkDate(const std::string& date) {
  if (!IsRealDate(date)) return false;
  std::lock_guard lock(g_workDateMutex);
  g_workDate = date;
  return true;
}

std::string WorkDateOr(const std::string& today) {
  std::lock_guard lock(g_workDateMutex);
  if (g_workDate.empty()) g_workDate = today;
  return g_workDate;
}

void ResetControlGlobals(const ControlSettings& settings) {
  g_strPosid.Set({});
  g_strMeroid.Set(settings.merchantId);
  g_strTradeTime.Set({});
  g_bCpuCard = 1;
  g_nCardType = 1;
  // Only the date needs this lock: the texts lock themselves and the flags are atomic.
  std::lock_guard lock(g_workDateMutex);
  g_workDate.clear();
}

}  // namespace ambrix
