#pragma once
// Builders of the card front-end requests 1301 to 1317. Each takes the card
// object's members and the message context, checks the width of every fixed
// field first (MyRunTimeError(13), nothing built) and returns the whole
// signed message. Pure functions: no member is changed, nothing is sent.
#include <string>

#include "city/FrontEndFrame.h"

class CommCity;

std::string BuildCardQuery(const CommCity& city, const FrontEndContext& context);    // 1301
std::string BuildLoadRequest(const CommCity& city, const FrontEndContext& context);  // 1305
std::string BuildAmountCheck(const CommCity& city, const FrontEndContext& context);  // 1307
std::string BuildLoad(const CommCity& city, const FrontEndContext& context);         // 1309
std::string BuildLoadResend(const CommCity& city, const FrontEndContext& context);   // 1317
std::string BuildCardLock(const CommCity& city, const FrontEndContext& context);     // 1313
// 1311: `action` is the action field ("8" already sent as "4"), `outcome` "1" or "2".
std::string BuildLoadResult(const CommCity& city, const FrontEndContext& context, const std::string& action,
                            const std::string& outcome);
// 1315: the eight member fields are copied, a copy of the wrong width being
// replaced by that many "0"; R1 to R5 must already be 20 wide.
std::string BuildReport(const CommCity& city, const FrontEndContext& context, const std::string& text);

// The load kind of 1317: "2" for a purchase (action "1"), else "1".
std::string LoadKind(const std::string& action);

// Reply check values of 1309 and 1317 (before the reply date-time, result and key 2).
std::string LoadReplyValues(const CommCity& city, const FrontEndContext& context);
