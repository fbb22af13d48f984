#pragma once
// The bill-state query of the application server: whether the bank order of
// a payment-gate form has been paid.
#include <string>

// The state that marks an order as paid.
inline constexpr const char* kPaidOrderState = "1000000002";

// Posts `form` (CommCity::QueryBillStates) to "queryBillStates.action" and
// reads the reply <out><messagecode/><orderid/><orderstates/><sign/></out>.
// Returns true when the order is paid, false when the reply is not XML or
// its messagecode is not "000000". Throws MyRunTimeError(2) when the reply's
// sign does not match (signed with g_strSignKey2) or when it answers for
// another order than `orderId` (a signed reply replayed from another order),
// MyRunTimeError(16) for an order in any other state, and the transport's
// error (1) when the exchange fails. Any thread may call.
bool QueryBillState(const std::string& form, const std::string& orderId);
