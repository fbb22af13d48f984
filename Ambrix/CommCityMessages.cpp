// The building blocks of the card-server messages and the result file of a
// city object.
#include "Ambrix/CardServerMessage.h"
#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/MessageFields.h"

namespace ambrix {
namespace {

constexpr int kNoManager = 850002;

}  // namespace

// Without a manager nothing is sent. The reply is emptied first, so an early failure cannot leave
// an older answer in the caller's string; the length text the manager hands back is dropped here.
int CommCity::Exchange(const std::string& frame, std::string& reply) {
  reply.clear();
  if (m_pManager == nullptr) return kNoManager;
  std::string length;
  return m_pManager->CardServerExchange(frame, length, reply);
}

// Frames the body, then passes it to Exchange; a framing error returns before anything is sent.
// The trade passes give the size of the card data inside the body, not of the whole body.
int CommCity::SendMessage(const std::string& type, const std::string& body, std::size_t cardDataLength,
                          std::string& reply) {
  reply.clear();
  std::string frame;
  if (const int r = FrameRequest(type, body, cardDataLength, frame); r != 0) return r;
  return Exchange(frame, reply);
}

bool CommCity::CpuCardData(bool withZeros, std::string& block) const {
  MessageFields fields;
  fields.Field(m_CSN, 8).Counted2(m_CardSerial).Counted2(m_05File).Counted2(m_15File);
  if (withZeros) fields.Zeros(8);
  if (m_Cityno == "1575") fields.Counted4(m_SpDate);
  else fields.Field("0000", 4);
  // The text is handed over even when a field failed, so the block counts only when the return is
  // true.
  block = fields.Text();
  return fields.Ok();
}

void CommCity::AppendChallenge() {
  // This appends, so a second call without a fresh serial from DetectCard adds the challenge
  // twice.
  if (m_Cityno == "1592") m_CardSerial += m_Challenge;
}

void CommCity::PageSignature(MessageFields& fields) const {
  // X: the order values the page's server signed.
  fields.Field("00", 2).Field("0046", 4);
  // 4 + 14 + 8 + 20 = 46 characters, the length written just before; a changed width here needs a
  // changed "0046".
  fields.Field(m_Cityno, 4).Field(m_DateAndTime, 14).Field(m_Amt, 8).Field(m_strMeroid, 20);
  fields.Field("0032", 4).Field(m_Md5SignData, 32).Field("00005555", 8);
}

bool CommCity::WriteResult(const std::string& frame) {
  return m_pManager != nullptr && m_pManager->Results().Write(frame);
}

std::string CommCity::ReadResult() { return m_pManager != nullptr ? m_pManager->Results().Read() : std::string(); }

void CommCity::DeleteResult() {
  if (m_pManager != nullptr) m_pManager->Results().Delete();
}

bool CommCity::FlushResult() { return m_pManager != nullptr && m_pManager->FlushResult(); }

bool CommCity::CanWriteRoot() { return m_pManager != nullptr && m_pManager->Results().CanWrite(); }

}  // namespace ambrix
