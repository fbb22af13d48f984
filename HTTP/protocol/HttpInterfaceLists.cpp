#include "protocol/HttpInterface.h"

// List queries: not built yet.
void HttpInterface::QueryCardList(const std::string&, const std::string&, const std::string&,
                                  std::map<int, tagCardTradeList>&) {
  throw MyRunTimeError(850002);
}
void HttpInterface::QueryPayLifeCardList(const std::string&, const std::string&, std::map<int, tagPaymentLife>&) {
  throw MyRunTimeError(850002);
}
void HttpInterface::QueryBuCZ(const std::string&, const std::string&, std::map<int, tagBuCZResponse>&) {
  throw MyRunTimeError(850002);
}
void HttpInterface::QueryPointValueList(std::string&, std::map<int, tagPointValue>&) { throw MyRunTimeError(850002); }
