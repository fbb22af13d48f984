/*
 * Converts picked dates to seconds, checks a range of them and formats a day for sending.
 */
#include "QueryRange.h"

std::time_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime decide whether daylight saving applies on that date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string QueryOrderProblem(std::time_t start, std::time_t end) {
  if (start > end) return "起始时间大于结束时间";
  return {};
}

std::string RecordRangeProblem(std::time_t start, std::time_t end) {
  // Order comes first, so the difference below is never negative.
  if (std::string problem = QueryOrderProblem(start, end); !problem.empty()) return problem;
  if (end - start > kMaxRecordRange) return "查询时间段过长，不能超过31天";
  return {};
}

std::string QueryDate(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[16];
  if (std::strftime(text, sizeof text, "%Y%m%d", &local) == 0) return {};
  return text;
}
