// The Shenzhen exchanges: the card server drives the card with APDU scripts,
// pass after pass, until it reports the card information or the trade done.
#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/MessageFields.h"

namespace ambrix {
namespace {

constexpr std::size_t kScriptHead = 18;

std::string CardKind() { return g_nCardType == 4 ? "03" : "01"; }

// The serial field of a trade: the serial without its last 6 characters,
// filled with zeros to 20; "" when the serial cannot give one.
std::string SerialField(const std::string& serial) {
  if (serial.size() < 6 || serial.size() > 26) return {};
  return serial.substr(0, serial.size() - 6) + std::string(26 - serial.size(), '0');
}

}  // namespace

int CommCity::NextSzPass(const std::string& reply, std::size_t sequenceAt, const std::string& incoming,
                         SzPass& pass) {
  ++pass.counter;
  if (pass.mark == "0")
    if (const int r = ReplyField(reply, sequenceAt, 9, m_SvrSeq); r != 0) return r;
  pass.mark = "2";
  if (incoming.size() < kScriptHead) return kReplyTooShortForField;
  // The head goes back unchanged; a failed script still reports what it got.
  const bool done = RunSZScript(incoming.substr(kScriptHead));
  pass.outgoing = incoming.substr(0, kScriptHead) + (done ? "0000" : "FFFF") + m_CmdRes;
  return 0;
}

int CommCity::SZCardInfo() {
  SzPass pass{m_CardSerial};
  m_SvrSeq = std::string(9, '0');
  for (int round = 0; round < kMaxServerPasses; ++round) {
    MessageFields body;
    body.Field(m_Cityno, 4).Field("02", 2).Field(g_strMeroid.Get(), 20).Field("00005555", 8).Field(CardKind(), 2);
    body.Field("01", 2).Field(g_strPosid.Get(), 12).Field(m_SvrSeq, 9).Zeros(16).Zeros(20).Zeros(10).Field("0", 1);
    body.Field(IntDec2(pass.counter), 2).Field(pass.mark, 1).Data(pass.outgoing).Zeros(9).Field("1", 1);
    if (!body.Ok()) return kFieldWrong;
    std::string reply;
    if (const int r = SendMessage(kTypeSzCardInfo, body.Text(), pass.outgoing.size(), reply); r != 0) return r;
    if (const int r = TakeReplyDate(reply, true); r != 0) return r;
    if (const int code = ReplyResult(reply); code != 0) return code;
    std::string incoming;
    if (const int r = ReplyTail(reply, 199, incoming); r != 0) return r;
    if (!ReplySignatureOk(reply)) return kSignatureWrong;
    std::string status;
    if (const int r = ReplyField(reply, 198, 1, status); r != 0) return r;
    if (status == "3") {
      if (const int r = ReplyField(reply, 199, 9, m_CardNo); r != 0) return r;
      if (const int r = ReplyField(reply, 212, 8, m_Blance); r != 0) return r;
      return ReplyField(reply, 165, 20, m_OrderID);
    }
    if (const int r = NextSzPass(reply, 140, incoming, pass); r != 0) return r;
  }
  return kReplyTooShortForField;  // the server never ended the passes
}

int CommCity::SZLoad() {
  SzPass pass{m_CardSerial};
  g_strTradeTime.Set(m_DateAndTime);
  m_SvrSeq = std::string(9, '0');
  const std::string serial = SerialField(m_CardSerial);
  for (int round = 0; round < kMaxServerPasses; ++round) {
    const std::string tradeTime = g_strTradeTime.Get();
    MessageFields body;
    body.Field(m_Cityno, 4).Field("02", 2).Field(g_strMeroid.Get(), 20);
    PageSignature(body);
    body.Zeros(10).Field("01", 2).Field(g_strPosid.Get(), 12).Field(m_SvrSeq, 9).Zeros(16).Field(m_OrderID, 20);
    body.Field(tradeTime, 14).Zeros(50).Field(CardKind(), 2).Field(serial, 20).Padded20(m_CardNo);
    body.Field(tradeTime, 14).Field(m_Amt, 8).Field(m_Blance, 8).Field(IntDec2(pass.counter), 2);
    body.Field(pass.mark, 1).Data(pass.outgoing).Zeros(9).Field("1", 1);
    if (!body.Ok()) return kFieldWrong;
    std::string reply;
    const char* type = m_bLoad ? kTypeSzLoad : kTypeSzDebit;
    if (const int r = SendMessage(type, body.Text(), pass.outgoing.size(), reply); r != 0) return r;
    if (const int r = TakeReplyDate(reply, true); r != 0) return r;
    if (const int code = ReplyResult(reply); code != 0) return code;
    std::string incoming;
    if (const int r = ReplyTail(reply, 342, incoming); r != 0) return r;
    if (!ReplySignatureOk(reply)) return kSignatureWrong;
    std::string status;
    if (const int r = ReplyField(reply, 341, 1, status); r != 0) return r;
    if (status == "3") {
      // The balance after is the last 8 characters of the card data.
      if (incoming.size() < 8) return kReplyTooShortForField;
      m_afterBlance = incoming.substr(incoming.size() - 8);
      return 0;
    }
    if (const int r = NextSzPass(reply, 158, incoming, pass); r != 0) return r;
  }
  return kReplyTooShortForField;  // the server never ended the passes
}

}  // namespace ambrix
