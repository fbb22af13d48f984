/*
 * Exported list queries, passed straight to the request functions under GuardExport. The caller's
 * map goes through by reference and is not cleared here, so older entries can remain: after a
 * reply of five records, one of two rewrites keys 1 and 2 and leaves 3 to 5.
 */
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/ListRequests.h"

void HttpInterface::QueryCardList(const std::string& requestType, const std::string& startDate,
                                  const std::string& endDate, std::map<int, tagCardTradeList>& list) {
  GuardExport([&] { RequestCardTradeList(requestType, startDate, endDate, list); });
}

void HttpInterface::QueryPayLifeCardList(const std::string& startDate, const std::string& endDate,
                                         std::map<int, tagPaymentLife>& list) {
  GuardExport([&] { RequestPayLifeList(startDate, endDate, list); });
}

void HttpInterface::QueryBuCZ(const std::string& startDate, const std::string& endDate,
                              std::map<int, tagBuCZResponse>& list) {
  GuardExport([&] { RequestBuCZList(startDate, endDate, list); });
}

void HttpInterface::QueryPointValueList(std::string& totalPoint, std::map<int, tagPointValue>& list) {
  GuardExport([&] { RequestPointList(totalPoint, list); });
}
