#include "sim/appserver/SimListRecords.h"

#include <cstdio>

#include "sim/appserver/AppServerSim.h"

namespace sim {
namespace {

std::string Numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%018d", prefix, n);
  return text;
}

}  // namespace

std::string SimTradeOrderId(int n) { return Numbered("CZ", n); }

std::vector<SimListRecord> SimCardTrades(int count) {
  std::vector<SimListRecord> records;
  for (int n = 1; n <= count; ++n) {
    records.push_back({{"orderid", SimTradeOrderId(n)},
                       {"yktname", AppServerSim::EncodeText("重庆")},
                       {"cardno", "3104000012345678"},
                       {"amt", std::to_string(n * 100)},
                       {"senddate", "20240301101500"},
                       {"orderstates", AppServerSim::EncodeText("成功")}});
  }
  return records;
}

std::string SimUnfinishedOrderId(int n) { return Numbered("BU", n); }

std::vector<SimUnfinishedOrder> SimUnfinishedOrders(int count, const SimUnfinishedOrder& like) {
  std::vector<SimUnfinishedOrder> orders(static_cast<std::size_t>(count > 0 ? count : 0), like);
  for (int n = 1; n <= count; ++n) orders[static_cast<std::size_t>(n - 1)].orderid = SimUnfinishedOrderId(n);
  return orders;
}

}  // namespace sim
