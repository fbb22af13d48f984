// The MIFARE Classic trade: the card server reads and writes the card's
// blocks through its scripts, pass after pass.
#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/MessageFields.h"

namespace ambrix {
namespace {

constexpr int kNotWritten = 840005;
const std::string kZeros8 = "00000000";

// The card script from `from` on, or nothing when the reply announces no card data.
int IncomingScript(const std::string& reply, std::size_t from, std::string& script) {
  script.clear();
  if (ReplyCardDataLength(reply) == "0000") return 0;
  return ReplyTail(reply, from, script);
}

}  // namespace

int CommCity::M1Trade(const std::string& operation) {
  m_SvrSeq = std::string(9, '0');
  m_OrderID1 = std::string(20, '0');
  m_Blance = kZeros8;
  m_CardSeq = kZeros8;
  m_strTac = kZeros8;
  std::string mark = "0";
  std::string outgoing = "01" + std::string(32, '0') + m_CardData;
  for (int pass = 0; pass < kMaxServerPasses; ++pass) {
    MessageFields body;
    body.Field(m_Cityno, 4).Field("00", 2).Field(g_strMeroid.Get(), 20).Field("00005555", 8).Padded20(m_CardNo);
    body.Field(m_OrderID1, 20).Field("02", 2).Field("01", 2).Field(g_strPosid.Get(), 12).Field(m_SvrSeq, 9);
    body.Zeros(16).Zeros(20).Zeros(10).Field(operation, 1).Field(m_Blance, 8).Field(mark, 1);
    body.Data(outgoing).Zeros(10);
    if (!body.Ok()) return kFieldWrong;
    std::string reply;
    if (const int r = SendMessage(kTypeTrade, body.Text(), outgoing.size(), reply); r != 0) return r;
    if (const int r = TakeReplyDate(reply, true); r != 0) return r;
    if (const int code = ReplyResult(reply); code != 0) return code;
    std::string incoming;
    if (const int r = IncomingScript(reply, 245, incoming); r != 0) return r;
    if (!ReplySignatureOk(reply)) return kSignatureWrong;
    std::string status;
    if (const int r = ReplyField(reply, 244, 1, status); r != 0) return r;

    const bool first = mark == "0";
    mark = "2";
    // The server's sequence of this trade is taken from its first reply, and
    // only when that reply carries card data; otherwise the later passes
    // carry nine zeros.
    const auto takeSequence = [&] { return first ? ReplyField(reply, 180, 9, m_SvrSeq) : 0; };
    if (operation == "0") {
      if (status == "3") {
        if (const int r = ReplyField(reply, 124, 20, m_CardNo); r != 0) return r;
        if (const int r = ReplyField(reply, 144, 20, m_OrderID1); r != 0) return r;
        return ReplyField(reply, 236, 8, m_Blance);
      }
      outgoing.clear();
      if (incoming.empty()) continue;
      if (const int r = takeSequence(); r != 0) return r;
      RunM1Script(incoming);  // what it read, or got up to, goes to the server either way
      outgoing = m_CmdRes;
      continue;
    }
    // A load or debit: one pass; the script's results go to the write-back.
    if (const int r = takeSequence(); r != 0) return r;
    if (const int r = ReplyField(reply, 124, 20, m_CardNo); r != 0) return r;
    if (const int r = ReplyField(reply, 144, 20, m_OrderID1); r != 0) return r;
    RunM1Script(incoming);
    return 0;
  }
  return kReplyTooShortForField;  // the server never ended the passes
}

int CommCity::M1WriteBack() {
  const std::string tradeTime = g_strTradeTime.Get();
  MessageFields body;
  body.Field(m_Cityno, 4).Field("00", 2).Field(g_strMeroid.Get(), 20).Zeros(10).Field("00005555", 8).Zeros(10);
  body.Field("01", 2).Field(g_strPosid.Get(), 12).Field(m_SvrSeq, 9).Zeros(16).Field(m_OrderID, 20);
  body.Field(tradeTime, 14).Zeros(50).Field("02", 2).Padded20(m_CardNo).Padded20(m_OrderID1).Field(tradeTime, 14);
  body.Field(m_Amt, 8).Field(m_Blance, 8).Data(m_CmdRes).Zeros(10);
  if (!body.Ok()) return kFieldWrong;
  std::string reply;
  if (const int r = SendMessage(kTypeM1WriteBack, body.Text(), m_CmdRes.size(), reply); r != 0) return r;
  if (const int r = TakeReplyDate(reply, true); r != 0) return r;
  if (const int code = ReplyResult(reply); code != 0) return code;
  // The balance before, as the server read it from the card.
  if (const int r = ReplyField(reply, 331, 8, m_Blance); r != 0) return r;
  std::string incoming;
  if (const int r = IncomingScript(reply, 339, incoming); r != 0) return r;
  if (!ReplySignatureOk(reply)) return kSignatureWrong;
  // Without a script that ran through, the card was not written.
  if (incoming.empty() || RunM1Script(incoming) != 0) return kNotWritten;
  m_bWritten = 1;
  BuildResult();
  return 0;
}

}  // namespace ambrix
