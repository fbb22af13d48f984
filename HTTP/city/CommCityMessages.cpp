/*
 * Carries one recharge through its dialogue with the card front-end, from the card query to the
 * saved outcome. A step builds its message from the members of the CommCity object, checks the
 * length and signature of the reply and stores the parsed fields back in those members for the
 * next step. The query comes first because it sets m_Action and m_bLoad, on which the later steps
 * depend. The amount check then supplies the order id and marks the balance after the load as
 * unread. Refusals and connection failures leave as MyRunTimeError.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "city/CommCity.h"
#include "city/FrontEndFrame.h"
#include "city/FrontEndReplies.h"
#include "city/FrontEndRequests.h"
#include "city/ResultRecord.h"
#include "city/SocketComm.h"
#include "platform/time/Clock.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/MyRunTimeError.h"

using namespace std::chrono_literals;

namespace {

const std::string kSuccess = "000000";
const std::string kRetryCode = "100013";
constexpr int kLoadRetries = 5;
constexpr auto kLoadRetryWait = 4500ms;
// Xiamen asks for its card file to be written and the query made again;
// a front-end that keeps asking is refused after this many rounds.
constexpr int kCardFileRounds = 3;

// The working date follows the replies to 1301 and 1307, but only a date.
void MoveWorkingDate(const std::string& head) {
  const std::string date = ReplyDateTime(head).substr(0, 8);
  if (IsCalendarDate(date)) g_strWorkDate = date;
}

std::string Amount8(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%08.0f", amount * 100);
  return text;
}

// A value of the wrong width is replaced as a whole, not padded or cut, so a shorter text is lost.
void BlankIfNot(std::string& field, std::size_t width) {
  if (field.size() != width) field.assign(width, ' ');
}

void ZeroIfNot(std::string& field, std::size_t width) {
  if (field.size() != width) field.assign(width, '0');
}

// The card systems named here get a single attempt at the load; DoLoad repeats it for the others.
bool RetryCity(const std::string& yktno) {
  return yktno != "518000" && yktno != "310000" && yktno != "330000" && yktno != "361000";
}

}  // namespace

std::string CommCity::Reply::ResultCode() const { return ReplyResultCode(head); }

CommCity::Reply CommCity::Exchange(const std::string& message, const std::string& messageNo, bool quick) {
  Reply reply;
  const int code = SocketExchange(message, reply.head, reply.rest, quick);
  // A reply without a rest has no signature to check, so its result code is reported and thrown at
  // once.
  if (code == kHeadOnly) {
    const std::string result = reply.ResultCode();
    ReportError(result, messageNo);
    throw MyRunTimeError(result);
  }
  if (code != 0) {
    ReportNetworkError(messageNo, code);
    throw MyRunTimeError(code);
  }
  return reply;
}

void CommCity::CheckReply(const Reply& reply, std::size_t minimum, const std::string& messageNo,
                          const std::string& values) {
  // Runs before the signature check and the parsers, which work on the rest; a minimum below 32 is
  // raised to 32.
  if (reply.rest.size() < std::max<std::size_t>(minimum, 32)) {
    ReportNetworkError(messageNo, kReplyTooShort);
    throw MyRunTimeError(kReplyTooShort);
  }
  if (!ReplySignatureMatches(reply.head, reply.rest, values, g_strSignKey2.Get())) throw MyRunTimeError(2);
}

void CommCity::QueryCard(const std::string& action) {
  if (!SendPendingResult(false)) throw MyRunTimeError(850004);
  m_Action = action;
  // Action "1" selects a purchase: InitLoad and CreditCpuCard then send the purchase commands, and
  // ConfirmResult subtracts the amount.
  m_bLoad = action == "1" ? 0 : 1;
  for (int round = 0;; ++round) {
    if (m_Yktno == "518000") m_CardNo.assign(20, ' ');
    for (std::string* reserved : {&m_strReserved1, &m_strReserved2, &m_strReserved3, &m_strReserved4, &m_strReserved5})
      BlankIfNot(*reserved, 20);
    if (m_Yktno == "518000") m_CardData = m_CardSerial;

    const FrontEndContext context = CurrentFrontEndContext();
    const Reply reply = Exchange(BuildCardQuery(*this, context), "1301", false);
    MoveWorkingDate(reply.head);
    CheckReply(reply, kCardQueryRestMin, "1301", context.MerchantValues());
    // Dereferenced without a test, so CheckReply has to come first and refuse a rest that is too
    // short.
    const CardQueryReply fields = *ParseCardQueryReply(reply.rest);
    const std::string result = reply.ResultCode();
    // Tested ahead of the result code, so the flag refuses the card even when the query itself
    // succeeded.
    if (m_Yktno == "518000" && (fields.flags[2] == '2' || result == "011003")) throw MyRunTimeError(840006);

    if (g_bCpuCard) {
      m_TermNo = fields.termNo;
      m_LoadPin = fields.loadPin;
      // Stored before the result is judged, because WriteCardFile below takes its data from here
      // when the result is 011011.
      m_LoadData = fields.data;
    } else {
      m_M1Blocks = fields.data;
    }
    m_strReserved1 = fields.reserved1;

    if (result == kSuccess) return;
    // Rounds 0 to 2 write the file and ask again; a fourth 011011 falls through to the error.
    if (m_Yktno == "361000" && g_bCpuCard && result == "011011" && round < kCardFileRounds) {
      WriteCardFile();
      continue;
    }
    ReportError(result, "1301");
    throw MyRunTimeError(result);
  }
}

void CommCity::RequestLoad(double amount) {
  m_Amt = Amount8(amount);
  // Harbin sends no load request, but 1307, 1309 and 1311 still carry the amount.
  if (m_Yktno == "150000") return;
  if (m_Blance.size() != 8) m_Blance.assign(8, ' ');
  // The random is among the signed values checked below and has a fixed width, so a missing one is
  // sent as 64 blanks.
  if (m_Random.size() != 64) m_Random.assign(64, ' ');

  const FrontEndContext context = CurrentFrontEndContext();
  const Reply reply = Exchange(BuildLoadRequest(*this, context), "1305", false);
  CheckReply(reply, kLoadRequestRestMin, "1305", context.MerchantValues() + m_Action + m_Random);
  const LoadRequestReply fields = *ParseLoadRequestReply(reply.rest);
  // These two fields are kept even when the request is refused; the remaining ones are taken over
  // after success.
  m_strRetinfo = fields.retinfo;
  m_LoadData = fields.data;
  const std::string result = reply.ResultCode();
  if (result != kSuccess) {
    ReportError(result, "1305");
    throw MyRunTimeError(result);
  }
  m_ScriptFlag = fields.scriptFlag;
  m_Confirm1 = fields.confirm1;
  m_Confirm2 = fields.confirm2;
  m_Confirm3 = fields.confirm3;
  m_strPosSeq = fields.posSeq;
  m_strPrelocalseq = fields.prelocalseq;
  if (m_Yktno == "130000" || m_Yktno == "312000") m_CardData = m_strRetinfo + m_CardData;
}

void CommCity::PreLoadCheck() {
  // For action "8" the order data travels in the reserved fields. DoLoad arranges them
  // differently, with the order id zero-padded on the left in m_strReserved2.
  if (m_Action == "8") {
    m_strReserved3 = PadRight(m_BuOrderID, 20, ' ');
    m_strReserved4 = PadRight(m_BuOrderFlagID, 20, ' ');
    m_strReserved5 = PadRight(m_BuCardFaceNo, 20, ' ');
  }
  const FrontEndContext context = CurrentFrontEndContext();
  const Reply reply = Exchange(BuildAmountCheck(*this, context), "1307", false);
  MoveWorkingDate(reply.head);
  // The order id is part of the signed values, so it must be taken from the reply before the
  // signature can be checked.
  if (const auto orderId = ParseAmountCheckReply(reply.rest)) m_OrderID = *orderId;
  CheckReply(reply, kAmountCheckRestMin, "1307", context.MerchantValues() + m_OrderID + m_Amt + m_Action);
  const std::string result = reply.ResultCode();
  if (result != kSuccess) {
    ReportError(result, "1307");
    throw MyRunTimeError(result);
  }
  // Marks the balance as not yet read, so a ConfirmResult made before GetAfterBalance goes by
  // m_bWritten alone.
  m_afterBlance = "10000000";
}

void CommCity::DoLoad() {
  if (m_Yktno == "518000") m_CardData = m_CardSerial;
  if (m_Action == "8") {
    m_strReserved2 = PadLeft(m_BuOrderID, 20, '0');
    m_strReserved3 = PadRight(m_BuOrderFlagID, 20, ' ');
  }
  const bool retries = RetryCity(m_Yktno);
  // One date-time for both; the resend is built only where it may be sent.
  const FrontEndContext context = CurrentFrontEndContext();
  const std::string load = BuildLoad(*this, context);
  const std::string resend = retries ? BuildLoadResend(*this, context) : std::string();

  const std::string* message = &load;
  // Attempts 0 to 4 may be followed by another, so there are at most six sends with five waits of
  // 4.5 seconds between them. Connection failures and result 100013 lead to a resend; other
  // results end the loop.
  for (int attempt = 0;; ++attempt) {
    const bool mayRetry = retries && attempt < kLoadRetries;
    Reply reply;
    const int code = SocketExchange(*message, reply.head, reply.rest, retries);
    if (code == kHeadOnly) {
      const std::string result = reply.ResultCode();
      if (!mayRetry || result != kRetryCode) {
        ReportError(result, "1309");
        throw MyRunTimeError(result);
      }
    } else if (code != 0) {
      if (!mayRetry) {
        ReportNetworkError("1309", code);
        throw MyRunTimeError(code);
      }
    } else if (!(mayRetry && reply.ResultCode() == kRetryCode)) {
      CheckReply(reply, kLoadRestMin, "1309", LoadReplyValues(*this, context));
      const LoadReply fields = *ParseLoadReply(reply.rest);
      m_Confirm1 = fields.confirm1;
      m_Confirm2 = fields.confirm2;
      m_Confirm3 = fields.confirm3;
      m_strPosSeq = fields.posSeq;
      m_strPrelocalseq = fields.prelocalseq;
      m_strRetinfo = fields.retinfo;
      m_LoadData = fields.data;
      const std::string result = reply.ResultCode();
      if (result != kSuccess) {
        ReportError(result, "1309");
        throw MyRunTimeError(result);
      }
      m_strReserved1 = fields.reserved1;
      // Set after the signature and the result code have both passed, so a refused load never
      // counts as granted.
      m_bLoadGranted = 1;
      return;
    }
    message = &resend;
    platform::SleepFor(kLoadRetryWait);
  }
}

void CommCity::SZLockCard() {
  if (m_Yktno == "518000") m_CardData = m_CardSerial;
  // The lock follows a card query at once: no random and no sequence number
  // has been fetched yet, and blanks keep the later fields in place.
  if (m_Random.size() != 64) m_Random.assign(64, ' ');
  if (m_strPosSeq.size() != 10) m_strPosSeq.assign(10, ' ');
  const FrontEndContext context = CurrentFrontEndContext();
  const Reply reply = Exchange(BuildCardLock(*this, context), "1313", false);
  CheckReply(reply, kCardLockRestMin, "1313", context.MerchantValues() + m_Random);
  const CardLockReply fields = *ParseCardLockReply(reply.rest);
  m_strRetinfo = fields.retinfo;
  m_LoadData = fields.data;
  const std::string result = reply.ResultCode();
  if (result != kSuccess) throw MyRunTimeError(result);
  m_strReserved1 = fields.reserved1;
}

// Decides whether the load counts as written and saves that outcome. CreditCpuCard calls it right
// after the card's answer or proof; a call after GetAfterBalance can also compare the balance that
// was read.
void CommCity::ConfirmResult() {
  const long long before = std::atoll(m_Blance.c_str());
  const long long amount = std::atoll(m_Amt.c_str());
  char expected[32];
  // With 1000 cents before and an amount of 500, a load expects "00001500" and a purchase
  // "00000500".
  std::snprintf(expected, sizeof expected, "%08lld", m_bLoad ? before + amount : before - amount);

  // A balance that was really read overrules the card's answer: if it differs from the expected
  // one, the outcome becomes "2". After a card change the balance is not compared.
  if (m_bWritten && m_afterBlance != "10000000" && !m_bCardChanged) m_bWritten = m_afterBlance == expected;
  std::string outcome = "2";
  if (m_bWritten) {
    // The record carries the computed balance, which also fills the gap when none was read.
    m_afterBlance = expected;
    outcome = "1";
  }
  if (m_afterBlance.size() != 8) m_afterBlance = "10000000";
  ZeroIfNot(m_strPrelocalseq, 10);
  // Fields that no reply has filled yet keep their places in the record.
  ZeroIfNot(m_Confirm1, 12);
  ZeroIfNot(m_Confirm2, 10);
  ZeroIfNot(m_Confirm3, 12);
  ZeroIfNot(m_strPosSeq, 10);
  ZeroIfNot(m_Tac, 8);
  if (m_Yktno == "518000") m_CardData = "00";
  // Action "8" is recorded as "4"; m_Action itself stays unchanged for later steps.
  const std::string action = m_Action == "8" ? "4" : m_Action;

  SaveResultFile(BuildLoadResult(*this, CurrentFrontEndContext(), action, outcome));
}
