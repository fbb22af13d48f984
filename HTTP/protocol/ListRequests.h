#pragma once
// The list queries of the application server: bill payments, unfinished
// top-ups, card trades and points of the logged-in account. Each posts one
// signed form to "individualManager.action", checks backcode and echo (list
// replies carry no signature) and writes the n-th list element of the reply
// under key n, from 1, into the caller's map. The map is not emptied first;
// it is left as it was when the request fails. Throws the error the user is
// shown (MyRunTimeError or PhoneRunTimeError).
#include <map>
#include <string>

struct tagPaymentLife;
struct tagBuCZResponse;
struct tagCardTradeList;
struct tagPointValue;

// "SHJFOS".
void RequestPayLifeList(const std::string& startDate, const std::string& endDate,
                        std::map<int, tagPaymentLife>& list);
// "BCZOS": its signature covers neither the dates nor the empty posid and
// cardno.
void RequestBuCZList(const std::string& startDate, const std::string& endDate, std::map<int, tagBuCZResponse>& list);
// The caller's code: "CZOS" (recharges) or "XFOS" (spending).
void RequestCardTradeList(const std::string& requestType, const std::string& startDate, const std::string& endDate,
                          std::map<int, tagCardTradeList>& list);
// "JFSE": `totalPoint` gets the reply's total, also when the list is empty.
void RequestPointList(std::string& totalPoint, std::map<int, tagPointValue>& list);

// Cents as decimal text to yuan with two decimals, in the two forms the
// queries use: the value × 100 ÷ 10000, and the value ÷ 100. Read as the C
// library's strtod does in the "C" locale; a text that is no number gives 0.
std::string CentsToYuanByTenThousand(const std::string& cents);
std::string CentsToYuanByHundred(const std::string& cents);
