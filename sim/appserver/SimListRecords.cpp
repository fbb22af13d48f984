/*
 * Builds test lists whose records differ only in what follows from their number n, counted from 1.
 * Each list function takes its order ids from the id function above it, which goes through
 * Numbered, so a caller can work out the id of a record without searching the list. Chinese texts
 * pass through AppServerSim::EncodeText, while ids, amounts and times go in as they are. Nothing
 * is kept between calls.
 */
#include "sim/appserver/SimListRecords.h"

#include <cstdio>

#include "sim/appserver/AppServerSim.h"

namespace sim {
namespace {

// Padding with zeros to 18 digits gives ids of equal length, so positive numbers sort as text in
// number order: "CZ" and 7 give CZ000000000000000007. The buffer has room for a prefix of 13
// characters; a longer one would cost the last digits.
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

std::string SimPayLifeOrderId(int n) { return Numbered("JF", n); }

std::vector<SimListRecord> SimPayLifeOrders(int count) {
  std::vector<SimListRecord> records;
  for (int n = 1; n <= count; ++n) {
    // Owed and paid share one string, which is what makes the balance of 0 fit: order 3 has "300"
    // for both.
    const std::string cents = std::to_string(n * 100);
    records.push_back({{"orderid", SimPayLifeOrderId(n)},
                       {"payamount", cents},
                       {"paymoney", cents},
                       {"balance", "0"},
                       {"typename", AppServerSim::EncodeText("电费")},
                       {"areaname", AppServerSim::EncodeText("重庆")},
                       {"customername", AppServerSim::EncodeText("张三")},
                       {"billkey", "BK" + std::to_string(n)},
                       {"companyname", AppServerSim::EncodeText("重庆电力")},
                       {"ordertime", "20240301101500"},
                       {"acctdate", "20240301"},
                       {"type", AppServerSim::EncodeText("缴费")},
                       {"orderstates", AppServerSim::EncodeText("成功")},
                       {"errorcode", "0000"}});
  }
  return records;
}

std::string SimPointOrderId(int n) { return Numbered("JP", n); }

std::vector<SimListRecord> SimPointRecords(int count) {
  std::vector<SimListRecord> records;
  for (int n = 1; n <= count; ++n) {
    records.push_back({{"orderid", SimPointOrderId(n)},
                       {"posid", "0123456789AB"},
                       {"pointvalue", std::to_string(n)},
                       {"pointtxn", AppServerSim::EncodeText("充值送积分")},
                       {"applytime", "20240301101500"}});
  }
  return records;
}

std::string SimUnfinishedOrderId(int n) { return Numbered("BU", n); }

std::vector<SimUnfinishedOrder> SimUnfinishedOrders(int count, const SimUnfinishedOrder& like) {
  // A negative count has to become 0 before the cast, or it would turn into a huge size.
  std::vector<SimUnfinishedOrder> orders(static_cast<std::size_t>(count > 0 ? count : 0), like);
  for (int n = 1; n <= count; ++n) orders[static_cast<std::size_t>(n - 1)].orderid = SimUnfinishedOrderId(n);
  return orders;
}

}  // namespace sim
