/*
 * Fills an AccountServiceSim with demo data whose dates are all computed back from one given day.
 * ArrangeSimDemo adds the accounts, then gives the first one its histories through AddHistory and
 * an unfinished order; both get their dates from SimDaysBefore.
 */
#include "sim/appserver/SimDemoRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "sim/appserver/SimListRecords.h"

namespace sim {
namespace {

// Each record of `records` dated, in `field`, `first` days before `today` and
// one day earlier for each next record, at 10:15:00 (a settlement date, if
// any, the same day), made on `owner`'s terminal and owned by that account.
void AddHistory(AccountServiceSim& service, const std::string& code, const AppAccount& owner,
                std::vector<SimListRecord> records, const char* field, const std::string& today, int first) {
  int days = first;
  for (SimListRecord& record : records) {
    // With today 20240310 and first 1, the first record gets 20240309 and the next 20240308.
    const std::string date = SimDaysBefore(today, days);
    for (auto& [name, value] : record) {
      if (name == field) value = date + "101500";
      if (name == "acctdate") value = date;
      if (name == "posid") value = owner.posid;
    }
    service.AddDatedRecord(code, owner.userid, std::move(record));
    ++days;
  }
}

}  // namespace

std::string SimDaysBefore(const std::string& date, int days) {
  using namespace std::chrono;
  // atoi would quietly accept signs, spaces or trailing letters, so the eight digits are checked
  // first; ok() below then rejects impossible dates such as 20230230.
  if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string::npos) {
    throw std::invalid_argument("not a date: " + date);
  }
  const year_month_day ymd{year{std::atoi(date.substr(0, 4).c_str())},
                           month{static_cast<unsigned>(std::atoi(date.substr(4, 2).c_str()))},
                           day{static_cast<unsigned>(std::atoi(date.substr(6, 2).c_str()))}};
  if (!ymd.ok()) throw std::invalid_argument("not a date: " + date);
  // Subtracting on sys_days counts real calendar days across months and years: one day before
  // 20240301 is 20240229.
  const year_month_day before{sys_days{ymd} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  return text;
}

SimUnfinishedOrder SimDemoUnfinishedOrder(const std::string& posid, const std::string& today) {
  return {SimUnfinishedOrderId(1), "3104000012345678", "F0000001", "400000", "1123", posid,
          "重庆", "1", "写卡失败", "2000", SimDaysBefore(today, 1) + "183000"};
}

void ArrangeSimDemo(AccountServiceSim& service, const std::vector<AppAccount>& accounts, const std::string& today) {
  for (const AppAccount& account : accounts) service.AddAccount(account);
  // front() on an empty vector is undefined, so without accounts nothing further is arranged.
  if (accounts.empty()) return;
  const AppAccount& demo = accounts.front();
  if (!demo.posid.empty()) service.HandOverTerminal(demo.posid);
  // Starts at 1 where the other lists start at 0, which leaves today free of prepared CZOS
  // records.
  AddHistory(service, "CZOS", demo, SimCardTrades(30), "senddate", today, 1);
  AddHistory(service, "XFOS", demo, SimCardTrades(5), "senddate", today, 0);
  AddHistory(service, "SHJFOS", demo, SimPayLifeOrders(23), "ordertime", today, 0);
  AddHistory(service, "JFSE", demo, SimPointRecords(20), "applytime", today, 0);
  service.SetTotalPoint("210");
  service.AddUnfinishedOrder(SimDemoUnfinishedOrder(demo.posid, today));
}

}  // namespace sim
