/*
 * Reads and loads CPU cards, accepting a fixed set of card types. After CreditCpuCard, CPULoad
 * splits m_LoadData into verify data and record data, presents the first to the card and appends
 * the second, followed by m_Tac, as a record. Those two commands go out only when m_bWritten and
 * m_bLoad are both set.
 */
#include "city/CityQingDao.h"

#include <cstdio>

#include "city/CardReplies.h"
#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

namespace {

// Card types (characters 4-7 of the card number) this city loads.
const char* const kCardTypes[] = {"0069", "0000", "0003", "0011", "0012", "0013",
                                  "1000", "1001", "0040", "0070", "0018"};

// The slice needs at least 4 characters; the number built in ReadCPUCardNo begins with 8 from the
// reply.
void CheckCardType(const std::string& cardNo) {
  const std::string type = cardNo.substr(4, 4);
  for (const char* known : kCardTypes)
    if (type == known) return;
  throw MyRunTimeError(840002);
}

}  // namespace

void CityQingDao::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityQingDao::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B085001E";
  form.read15 = "BCB600000500B095001E";
  form.expected = m_Yktno.substr(0, 4);
  form.cardNo = [](const std::string& r) { return r.substr(20, 8) + HexToDec8(r.substr(28, 8)) + Blanks(4); };
  form.checkCardNo = CheckCardType;
  form.dataHead = m_CardSerial + Zeros(18);
  return ReadCpuCardData(*this, form);
}

void CityQingDao::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad) VerifyPin("CpuPin2Byte", 2);
  CommCity::InitLoad(amount);
}

void CityQingDao::CPULoad() {
  CreditCpuCard();
  // Characters 22 to 33 are the verify data and the rest from 34 the record: 40 characters give 12
  // and 6.
  m_RecordData = m_LoadData.size() > 34 ? m_LoadData.substr(34) : std::string();
  m_VerifyData = m_LoadData.size() > 22 ? m_LoadData.substr(22, 12) : std::string();
  if (!m_bWritten || !m_bLoad) return;
  // Front-end data goes into the commands only in the form they take.
  if (!IsHexOfLength(m_VerifyData, 12)) throw MyRunTimeError(8);
  city_steps::SendOrThrow("BCB600000B0020000106" + m_VerifyData, 8);
  const std::string record = m_RecordData + m_Tac;
  const std::size_t bytes = record.size() / 2;
  // The outer length byte must hold bytes + 5, so a record has at most 250 bytes.
  if (record.size() % 2 != 0 || !IsHexOfLength(record, record.size()) || bytes + 5 > 0xFF) throw MyRunTimeError(12);
  char head[32];
  // A 23-byte record gives 1C00E200D017.
  std::snprintf(head, sizeof head, "%02X00E200D0%02X", static_cast<unsigned>(bytes + 5), static_cast<unsigned>(bytes));
  city_steps::SendOrThrow(std::string("BCB60000") + head + record, 12);
}
