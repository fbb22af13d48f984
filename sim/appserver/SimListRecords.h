#pragma once
// Lists of a chosen length for the list requests of AccountServiceSim, each
// record told apart by its number n (from 1) so that a test can name the
// record a page begins with.
#include <string>
#include <vector>

#include "sim/appserver/AccountServiceSim.h"

namespace sim {

// The order id of card trade n: "CZ" and n in 18 digits.
std::string SimTradeOrderId(int n);
// `count` card trades (CZOS or XFOS records): order id SimTradeOrderId(n),
// city "重庆", card 3104000012345678, n yuan (n * 100 cents), sent
// 2024-03-01 10:15:00, state "成功".
std::vector<SimListRecord> SimCardTrades(int count);

// The order id of bill payment n: "JF" and n in 18 digits.
std::string SimPayLifeOrderId(int n);
// `count` bill payments (SHJFOS records): order id SimPayLifeOrderId(n),
// owed n yuan (n * 100 cents), paid n yuan, balance 0, type "电费", area
// "重庆", customer "张三", bill key "BK" and n, company "重庆电力", ordered
// 20240301101500, settled 20240301, type "缴费", state "成功", error "0000".
std::vector<SimListRecord> SimPayLifeOrders(int count);

// The order id of points record n: "JP" and n in 18 digits.
std::string SimPointOrderId(int n);
// `count` points records (JFSE records): order id SimPointOrderId(n),
// terminal "0123456789AB", n points, "充值送积分", applied 20240301101500.
std::vector<SimListRecord> SimPointRecords(int count);

// The order id of unfinished order n: "BU" and n in 18 digits.
std::string SimUnfinishedOrderId(int n);
// `count` copies of `like` whose order ids are SimUnfinishedOrderId(n).
std::vector<SimUnfinishedOrder> SimUnfinishedOrders(int count, const SimUnfinishedOrder& like);

}  // namespace sim
