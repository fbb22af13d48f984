/*
 * Builds the requests to the card front-end as signed byte strings. The request builders check the
 * widths of their fixed fields, join the card object's members in the order of the message and
 * pass them to FrameMessage together with a second string, the values to be signed. The fields
 * carry no separators, so one wrong width would shift those behind it; that is why the checks come
 * first and throw. BuildReport instead replaces misfit members, so an error can be reported while
 * the card object is incomplete.
 */
#include "city/FrontEndRequests.h"

#include "city/CommCity.h"

namespace {

// [T]: the terminal data block, carried for M1 cards of some card systems.
bool CarriesPosData(const CommCity& city, const FrontEndContext& context, bool withTaizhou) {
  // A CPU card never carries the block here. Among the others, two card systems carry it whenever
  // this is asked, a third only with withTaizhou set, which BuildLoad alone does.
  if (context.cpuCard) return false;
  return city.m_Yktno == "361000" || city.m_Yktno == "150000" || (withTaizhou && city.m_Yktno == "318000");
}

// Checks the parts of Head, which is 6 + 4 + 20 + 2 + 12 + 20 + 20 = 84 characters; the 2 come
// from CardPhType, whose results are all that wide.
void RequireHead(const CommCity& city, const FrontEndContext& context) {
  RequireWidth(city.m_Yktno, 6);
  RequireWidth(city.m_Cityno, 4);
  RequireWidth(city.m_CardNo, 20);
  RequireWidth(context.posid, 12);
  RequireWidth(context.meroid, 20);
  RequireWidth(context.proxyoid, 20);
}

void RequireReserved(const CommCity& city) {
  RequireWidth(city.m_strReserved1, 20);
  RequireWidth(city.m_strReserved2, 20);
  RequireWidth(city.m_strReserved3, 20);
  RequireWidth(city.m_strReserved4, 20);
  RequireWidth(city.m_strReserved5, 20);
}

// H: the common head of the bodies.
std::string Head(const CommCity& city, const FrontEndContext& context) {
  return city.m_Yktno + city.m_Cityno + city.m_CardNo + CardPhType(context.cpuCard, context.cardKind) +
         context.posid + context.meroid + context.proxyoid;
}

std::string Reserved(const CommCity& city) {
  return city.m_strReserved1 + city.m_strReserved2 + city.m_strReserved3 + city.m_strReserved4 +
         city.m_strReserved5;
}

std::string PosDataIf(bool carried, const FrontEndContext& context) {
  if (!carried) return {};
  // The width matters only when the block is sent, so a terminal without valid data can still
  // serve cards that don't carry it.
  RequireWidth(context.posData, 256);
  return context.posData;
}

// A misfit is replaced, not padded: "500" for a width of 8 becomes "00000000".
std::string Fit(const std::string& value, std::size_t width) {
  return value.size() == width ? value : std::string(width, '0');
}

}  // namespace

std::string LoadKind(const std::string& action) { return action == "1" ? "2" : "1"; }

std::string BuildCardQuery(const CommCity& city, const FrontEndContext& context) {
  RequireHead(city, context);
  RequireWidth(city.m_Action, 1);
  RequireReserved(city);
  const std::string t = PosDataIf(CarriesPosData(city, context, false), context);
  // An absent block simply adds nothing, and m_CardData has no fixed width; the length in the
  // frame accounts for both.
  return FrameMessage("130101", context, Head(city, context) + city.m_Action + t + city.m_CardData + Reserved(city),
                      context.MerchantValues());
}

std::string BuildLoadRequest(const CommCity& city, const FrontEndContext& context) {
  RequireHead(city, context);
  RequireWidth(city.m_Amt, 8);
  RequireWidth(city.m_Blance, 8);
  RequireWidth(city.m_Action, 1);
  RequireWidth(city.m_Random, 64);
  RequireReserved(city);
  const std::string t = PosDataIf(CarriesPosData(city, context, false), context);
  return FrameMessage("130501", context,
                      Head(city, context) + city.m_Amt + city.m_Blance + city.m_Action + city.m_Random + t +
                          city.m_CardData + Reserved(city),
                      context.MerchantValues() + city.m_Action + city.m_Random);
}

std::string BuildAmountCheck(const CommCity& city, const FrontEndContext& context) {
  RequireHead(city, context);
  RequireWidth(city.m_Amt, 8);
  RequireWidth(city.m_Action, 1);
  RequireReserved(city);
  RequireWidth(context.posVer, 3);
  RequireWidth(context.posType, 1);
  // The fourth reserved field gives up its last 10 characters to the terminal's identity: 10 + 3 +
  // 1 + 6 blanks keep it at 20, and the body, signature included, at 84 + 8 + 1 + 100 + 32 = 225.
  return FrameMessage("130701", context,
                      Head(city, context) + city.m_Amt + city.m_Action + city.m_strReserved1 + city.m_strReserved2 +
                          city.m_strReserved3 + city.m_strReserved4.substr(0, 10) + context.posVer +
                          context.posType + std::string(6, ' ') + city.m_strReserved5,
                      context.MerchantValues() + city.m_Amt + city.m_Action);
}

std::string BuildLoad(const CommCity& city, const FrontEndContext& context) {
  RequireHead(city, context);
  RequireWidth(city.m_Amt, 8);
  RequireWidth(city.m_Blance, 8);
  RequireWidth(city.m_Action, 1);
  RequireWidth(city.m_OrderID, 20);
  RequireWidth(city.m_Random, 64);
  RequireReserved(city);
  const std::string t = PosDataIf(CarriesPosData(city, context, true), context);
  // Shenzhen cards are loaded by the front-end's scripts: no initialise answer.
  std::string initReply;
  // The answer is checked only where it is sent, so an empty or old one doesn't stop the load of
  // an M1 card.
  if (context.cpuCard && city.m_Yktno != "518000") {
    RequireWidth(city.m_InitReply, 32);
    initReply = city.m_InitReply;
  }
  // The signed values have an order of their own: the body has the action before the order number,
  // the signature the order number before the action.
  return FrameMessage("130901", context,
                      Head(city, context) + city.m_Amt + city.m_Blance + city.m_Action + city.m_OrderID +
                          city.m_Random + t + city.m_CardData + initReply + Reserved(city),
                      context.MerchantValues() + city.m_Amt + city.m_OrderID + city.m_Action + city.m_Random);
}

std::string BuildLoadResend(const CommCity& city, const FrontEndContext& context) {
  // RequireHead isn't used because this message has neither card number nor card type, so m_CardNo
  // may be of any width.
  RequireWidth(city.m_Yktno, 6);
  RequireWidth(city.m_Cityno, 4);
  RequireWidth(context.posid, 12);
  RequireWidth(context.meroid, 20);
  RequireWidth(context.proxyoid, 20);
  RequireWidth(city.m_Amt, 8);
  RequireWidth(city.m_Blance, 8);
  RequireWidth(city.m_Action, 1);
  RequireWidth(city.m_OrderID, 20);
  RequireReserved(city);
  // A shorter version is filled with blanks below, but PadRight would let a longer one through
  // uncut.
  RequireAtMost(context.dllVer, 20);
  const std::string kind = LoadKind(city.m_Action);
  return FrameMessage("131701", context,
                      city.m_Yktno + city.m_Cityno + context.posid + context.meroid + context.proxyoid + city.m_Amt +
                          city.m_Blance + city.m_Action + city.m_OrderID + kind + city.m_strReserved1 +
                          city.m_strReserved1 + city.m_strReserved2 + city.m_strReserved3 + city.m_strReserved4 +
                          PadRight(context.dllVer, 20, ' '),
                      context.MerchantValues() + city.m_Amt + city.m_OrderID + city.m_Action + kind);
}

std::string BuildCardLock(const CommCity& city, const FrontEndContext& context) {
  RequireHead(city, context);
  // An empty action is allowed here; the body is then one character shorter.
  RequireAtMost(city.m_Action, 1);
  RequireWidth(city.m_strPosSeq, 10);
  RequireWidth(city.m_Random, 64);
  RequireReserved(city);
  // The terminal block goes out for CPU and M1 cards alike, hence the check without
  // CarriesPosData.
  RequireWidth(context.posData, 256);
  return FrameMessage("131301", context,
                      Head(city, context) + city.m_Action + city.m_strPosSeq + context.posData + city.m_Random +
                          city.m_CardData + Reserved(city),
                      context.MerchantValues() + city.m_Random);
}

std::string BuildLoadResult(const CommCity& city, const FrontEndContext& context, const std::string& action,
                            const std::string& outcome) {
  RequireHead(city, context);
  RequireWidth(city.m_Amt, 8);
  RequireWidth(city.m_Blance, 8);
  // The caller's action is checked, sent and signed; m_Action isn't looked at, so the two may
  // differ.
  RequireWidth(action, 1);
  RequireWidth(city.m_OrderID, 20);
  RequireWidth(city.m_afterBlance, 8);
  RequireWidth(city.m_Confirm1, 12);
  RequireWidth(city.m_Confirm2, 10);
  RequireWidth(city.m_Confirm3, 12);
  RequireWidth(city.m_strPosSeq, 10);
  RequireWidth(city.m_strPrelocalseq, 10);
  RequireWidth(city.m_Tac, 8);
  RequireWidth(outcome, 1);
  RequireWidth(city.m_strRetinfo, 120);
  RequireReserved(city);
  // For a CPU card m_Tac goes out twice, the second time between the card data and the reserved
  // fields.
  return FrameMessage("131101", context,
                      Head(city, context) + city.m_Amt + city.m_Blance + action + city.m_OrderID + city.m_afterBlance +
                          city.m_Confirm1 + city.m_Confirm2 + city.m_Confirm3 + city.m_strPosSeq +
                          city.m_strPrelocalseq + city.m_Tac + outcome + city.m_strRetinfo + city.m_CardData +
                          (context.cpuCard ? city.m_Tac : std::string()) + Reserved(city),
                      context.MerchantValues() + city.m_Amt + city.m_OrderID + action);
}

std::string BuildReport(const CommCity& city, const FrontEndContext& context, const std::string& text) {
  // The three identity values go in as they are, and text may have any length. The reserved fields
  // aren't replaced either, which is why BuildAndStoreReport brings them to 20 first.
  const std::string head = Fit(city.m_Yktno, 6) + Fit(city.m_Cityno, 4) + Fit(city.m_CardNo, 20) +
                           CardPhType(context.cpuCard, context.cardKind) + context.posid + context.meroid +
                           context.proxyoid;
  return FrameMessage("131501", context,
                      head + Fit(city.m_Blance, 8) + Fit(city.m_afterBlance, 8) + Fit(city.m_Amt, 8) +
                          Fit(city.m_Action, 1) + Fit(city.m_OrderID, 20) + text + Reserved(city),
                      context.MerchantValues());
}

// The members are read at the time of the call, so one changed since the request changes the
// signature that is expected.
std::string LoadReplyValues(const CommCity& city, const FrontEndContext& context) {
  return context.MerchantValues() + city.m_Amt + city.m_OrderID + city.m_Action + city.m_Blance;
}
