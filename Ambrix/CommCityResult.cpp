// The result record of a CPU or M1 trade.
#include <cstdio>

#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/MessageFields.h"

namespace ambrix {
namespace {

constexpr int kNotStored = 850003;
constexpr int kBadAmount = 860002;
// DetectCard puts this value in m_afterBlance, so finding it there means that no balance after the
// trade was read.
const std::string kNotRead = "10000000";
const std::string kUnknown = "00000000";

// Cents as the fields carry them: digits, a balance also with a leading "-".
bool Cents(const std::string& text, bool maySign, long& value) {
  // A lone "-" or an empty text fails the size test below, and at most nine characters keep the
  // number inside a 32-bit long.
  std::size_t at = maySign && text.starts_with('-') ? 1 : 0;
  if (text.size() <= at || text.size() > 9) return false;
  long number = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  value = at == 1 ? -number : number;
  return true;
}

std::string OrUnknown(const std::string& text) { return text.empty() ? kUnknown : text; }

}  // namespace

// Works out the balance the trade should leave, settles m_bWritten, then frames and stores the
// record. A return of 0 means the record was stored, not that the card was written: an unwritten
// card is reported by the "1" after the city code.
int CommCity::BuildResult() {
  long before = 0;
  long amount = 0;
  if (!Cents(m_Blance, true, before) || !Cents(m_Amt, false, amount)) return kBadAmount;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%08ld", m_bLoad ? before + amount : before - amount);
  // A balance that was read decides alone: with 00001000 before and 00000500 loaded, only
  // "00001500" counts as written. Otherwise the earlier flag stands, such as the 1 that
  // M1WriteBack sets before its call.
  if (m_afterBlance != kNotRead) m_bWritten = m_afterBlance == expected ? 1 : 0;
  if (m_bWritten) {
    m_afterBlance = expected;
  } else {
    m_strTac = kUnknown;
    m_strMac2 = kUnknown;
  }

  const std::string tradeTime = g_strTradeTime.Get();
  MessageFields body;
  body.Field(m_Cityno, 4).Field(m_bWritten ? "0" : "1", 1).Field("00", 2).Field(g_strMeroid.Get(), 20);
  body.Field("00005555", 8).Field("0099999999", 10).Field("01", 2).Field(g_strPosid.Get(), 12).Zeros(9).Zeros(16);
  body.Field(m_OrderID, 20).Field(tradeTime, 14).Zeros(50).Field(g_bCpuCard ? "01" : "02", 2);
  body.Padded20(m_CardNo).Padded20(m_OrderID1).Field(tradeTime, 14).Field(m_Amt, 8).Field(m_Blance, 8);
  // Values the trade has not learnt yet are zeros, never shorter fields.
  body.Field(m_afterBlance, 8).Field(OrUnknown(m_CardSeq), 8).Field(OrUnknown(m_strTac), 8);
  // A debit record is one field longer than a load record, so the two need their own message types
  // below.
  if (!m_bLoad) body.Field(OrUnknown(m_strMac2), 8);
  body.Zeros(10);
  if (!body.Ok()) return kFieldWrong;
  std::string frame;
  if (const int r = FrameRequest(m_bLoad ? kTypeLoadResult : kTypeDebitResult, body.Text(), 0, frame); r != 0)
    return r;
  return WriteResult(frame) ? 0 : kNotStored;
}

}  // namespace ambrix
