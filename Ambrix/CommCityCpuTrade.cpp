// The CPU-card trade with the card server: the transaction request (with the
// Xiamen retry), the load or debit request with the card's initialise step,
// and the credit that writes the card.
#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/MessageFields.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {
namespace {

constexpr int kCardCommandFailed = 840005;
constexpr int kXiaMenRetry = 11011;  // "011011": run the list, read the card again, ask again
constexpr std::size_t kTradeReplyMinimum = 255;
constexpr std::size_t kLoadReplyMinimum = 259;
const std::string kNotRead = "10000000";

// The parts of the load and debit messages ("2011"/"3011", "2101"/"3101")
// from the fixed "0099999999" to the amount.
void TradeMiddle(MessageFields& body, const CommCity& city, bool load) {
  const std::string tradeTime = g_strTradeTime.Get();
  body.Field("0099999999", 10).Field("01", 2).Field(g_strPosid.Get(), 12).Zeros(9).Zeros(16);
  if (!load) body.Field("01", 2);
  body.Field(city.m_OrderID, 20).Field(tradeTime, 14).Zeros(50);
  if (load) body.Field("01", 2);
  body.Padded20(city.m_CardNo).Padded20(city.m_OrderID1).Field(tradeTime, 14).Field(city.m_Amt, 8);
}

}  // namespace

int CommCity::RequestTrade() {
  // A card-information call gives no merchant id: the field keeps what it had.
  if (!m_strMeroid.empty()) g_strMeroid.Set(m_strMeroid);
  int code = 0;
  for (int pass = 0; pass < kMaxServerPasses; ++pass) {
    AppendChallenge();
    std::string block;
    if (!CpuCardData(true, block)) return kFieldWrong;
    MessageFields body;
    body.Field(m_Cityno, 4).Field("00", 2).Field(g_strMeroid.Get(), 20).Field("00005555", 8).Padded20(m_CardNo);
    body.Zeros(20).Field("01", 2).Field("01", 2).Field(g_strPosid.Get(), 12).Zeros(9).Zeros(16);
    // A card-information call has no order id either: zeros hold its place.
    body.Field(m_OrderID.empty() ? std::string(20, '0') : m_OrderID, 20).Zeros(12).Field(m_Blance, 8);
    body.Data(block).Zeros(10);
    if (!body.Ok()) return kFieldWrong;
    std::string reply;
    if (const int r = SendMessage(kTypeTrade, body.Text(), block.size(), reply); r != 0) return r;
    if (reply.size() < kTradeReplyMinimum) return kSignatureWrong;
    TakeReplyDate(reply, true);
    if (!ReplySignatureOk(reply)) return kSignatureWrong;
    code = ReplyResult(reply);
    if (code == 0) return ReplyField(reply, 144, 20, m_OrderID1);
    if (m_Cityno != "1592" || code != kXiaMenRetry) return code;
    std::string list;
    ReplyTail(reply, 245, list);
    if (const int r = RunApduListAndReselect(list); r != 0) return r;
  }
  return code;
}

int CommCity::InitTrade() {
  g_strTradeTime.Set(m_DateAndTime);
  AppendChallenge();
  std::string block;
  if (!CpuCardData(false, block)) return kFieldWrong;
  MessageFields body;
  body.Field(m_Cityno, 4).Field("00", 2).Field(g_strMeroid.Get(), 20);
  if (m_bLoad) PageSignature(body);
  TradeMiddle(body, *this, m_bLoad);
  body.Field(m_Blance, 8).Data(block).Zeros(10);
  if (!body.Ok()) return kFieldWrong;
  std::string reply;
  const char* type = m_bLoad ? kTypeLoadRequest : kTypeDebitRequest;
  if (const int r = SendMessage(type, body.Text(), block.size(), reply); r != 0) return r;
  if (reply.size() < kLoadReplyMinimum) return kSignatureWrong;
  TakeReplyDate(reply, false);

  // The command list: the stretch of the announced length before the last 10.
  const std::string length = ReplyCardDataLength(reply);
  if (length == "0000" || length.find_first_not_of("0123456789") != std::string::npos) return kFieldWrong;
  const std::size_t count = std::stoul(length);
  if (count + 10 > reply.size()) return kFieldWrong;
  const std::string list = reply.substr(reply.size() - 10 - count, count);
  if (!ReplySignatureOk(reply)) return kSignatureWrong;
  if (const int code = ReplyResult(reply); code != 0) return code;
  if (const int r = RunApduList(list); r != 0) return r;

  // The initialise answer without the terminal's framing.
  std::size_t from = 4;
  if (m_bLoad) {
    from = m_Cityno == "1592" ? 4 : 16;
  } else if (list.starts_with("02")) {
    if (m_CmdRes.size() < 22) return kReplyTooShortForField;
    m_InitData = m_CmdRes.substr(4, 18);
    from = 34;
  }
  if (m_CmdRes.size() < from + 8) return kReplyTooShortForField;
  m_strMac1 = m_CmdRes.substr(from, m_CmdRes.size() - 8 - from);
  return 0;
}

int CommCity::CreditCard() {
  AppendChallenge();
  std::string block;
  if (!CpuCardData(false, block)) return kFieldWrong;
  // The card's online trade counter, from its initialise answer.
  if (m_strMac1.size() < 12) return kReplyTooShortForField;
  m_CardSeq = HexToDec8(m_strMac1.substr(8, 4));
  MessageFields body;
  body.Field(m_Cityno, 4).Field("00", 2).Field(g_strMeroid.Get(), 20);
  if (m_bLoad) body.Field("00005555", 8);
  TradeMiddle(body, *this, m_bLoad);
  if (!m_bLoad && !m_InitData.empty()) body.Field(m_InitData, 18);
  body.Data(m_strMac1).Data(block).Zeros(10);
  if (!body.Ok()) return kFieldWrong;
  std::string reply;
  const char* type = m_bLoad ? kTypeLoadCredit : kTypeDebitCredit;
  if (const int r = SendMessage(type, body.Text(), block.size(), reply); r != 0) return r;
  if (reply.size() < kLoadReplyMinimum) return kSignatureWrong;
  TakeReplyDate(reply, false);
  std::string list;
  if (const int r = ReplyTail(reply, m_bLoad ? 353 : 361, list); r != 0) return r;
  if (!ReplySignatureOk(reply)) return kSignatureWrong;
  if (const int code = ReplyResult(reply); code != 0) return code;

  m_CmdRes.clear();
  std::vector<std::string> commands;
  if (!SplitApduList(list, commands)) return kFieldWrong;
  if (commands.empty()) return kCardCommandFailed;  // nothing to write the card with
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::string answer;
    const bool done = Send("BCB60000" + HalfLenHex2(commands[i]) + commands[i], answer);
    if (!done && i == 0) {
      // A card that answered did not take it. A command lost on its way back
      // may have reached the card: its balance decides.
      if (ThePosTerminal().PosInitSuccess()) return kCardCommandFailed;
      ThePosTerminal().ConnectReader();
      if (ReadAfterBalance() != 0) return kCardCommandFailed;  // the record stays "not written"
      m_bWritten = 1;
      m_strTac = "00000000";  // the card's TAC never came
      m_strMac2 = "00000000";
      BuildResult();
      return m_bWritten ? 0 : kCardCommandFailed;
    }
    // Written, also when a later command failed; the balance after decides
    // what the record says.
    ReadAfterBalance();
    m_bWritten = 1;
    m_CmdRes += answer;
    m_strTac = m_CmdRes.size() >= 12 ? m_CmdRes.substr(4, 8) : "00000000";
    if (!m_bLoad) m_strMac2 = m_CmdRes.size() >= 20 ? m_CmdRes.substr(12, 8) : "00000000";
    BuildResult();
  }
  return m_bWritten ? 0 : kCardCommandFailed;
}

int CommCity::ReadAfterBalance() {
  m_afterBlance = kNotRead;
  return ReadBalance(m_afterBlance);
}

}  // namespace ambrix
