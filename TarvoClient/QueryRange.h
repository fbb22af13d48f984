#pragma once
// The date range of the record queries as plain functions: the pickers'
// local date and time as seconds, the checks on the range, and the dates
// sent. Local time is the machine's zone, daylight saving included, so a
// range across a change of the clocks is an hour longer or shorter. Texts are
// GBK; a check returns the message to show, or an empty text.
#include <ctime>
#include <string>

// The longest range of the card record query, in seconds (30 days: a range
// of 31 calendar days counted inclusively, both ends at one time of day).
inline constexpr std::time_t kMaxRecordRange = 2592000;

// The local date and time as seconds since the epoch (mktime, the zone's own
// daylight saving rule).
std::time_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);

// "起始时间大于结束时间" when the start lies after the end; equal passes.
std::string QueryOrderProblem(std::time_t start, std::time_t end);
// The card record query's checks: the order, then a range over
// kMaxRecordRange: "查询时间段过长，不能超过31天".
std::string RecordRangeProblem(std::time_t start, std::time_t end);

// The local date of `seconds` as "%Y%m%d".
std::string QueryDate(std::time_t seconds);
