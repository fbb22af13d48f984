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

// The order id of unfinished order n: "BU" and n in 18 digits.
std::string SimUnfinishedOrderId(int n);
// `count` copies of `like` whose order ids are SimUnfinishedOrderId(n).
std::vector<SimUnfinishedOrder> SimUnfinishedOrders(int count, const SimUnfinishedOrder& like);

}  // namespace sim
