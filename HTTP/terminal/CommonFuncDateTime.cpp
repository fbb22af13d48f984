// The date-time text of the card front-end messages.
#include <cstdio>
#include <ctime>

#include "platform/time/Clock.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"

std::string GetDateTime() {
  const std::tm now = platform::CurrentClock().LocalTime();
  char date[32];
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  // Today's date only while no front-end reply has set the working date; the
  // check and the fill are one step, so a reply's date is never overwritten.
  const std::string workDate = g_strWorkDate.SetIfEmpty(date);
  char time[32];
  std::snprintf(time, sizeof time, "%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return workDate + time;
}
