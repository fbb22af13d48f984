/*
 * Handles M1 and CPU cards and can also read two trade records. The M1 balance may take two
 * terminal operations, because the first reply shows where the amount lies. The CPU read and
 * InitLoad build m_CardData together: the read sets it, and InitLoad appends the GET DATA answer
 * when m_bLoad is false.
 */
#include "city/CityShaoXing.h"

#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityShaoXing::ReadM1Card() {
  GetRandom();
  m_M1Key = kMadKey;
  const auto b = M1ReadBlocks({0, 1, 2}, m_M1Key);
  if (b[1].substr(14, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  m_CardNo = HexToDecShift5(b[0].substr(0, 8));
  // Pads with blanks or cuts to 20 characters.
  m_CardNo.resize(20, ' ');
  m_CardData = M1BlockImage({{0, m_M1Key}, {1, m_M1Key}, {2, m_M1Key}}, 11);
}

void CityShaoXing::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityShaoXing::GetM1Balance() {
  // Offset 0 still guarantees 8 characters, enough for the head.
  const std::string first = M1BalanceReply(*this, 0, 0);
  const std::string head = first.substr(0, 4);
  // These purse layouts keep the amount in the second half.
  if (head == "504A" || head == "50B3" || head == "50A5") return M1AmountAt(M1BalanceReply(*this, 1, 32), 32);
  // Needs 104 characters, which M1AmountAt checks.
  return M1AmountAt(first, 96);
}

void CityShaoXing::M1Load() { M1WritePackets(*this, M1Write::W2); }

void CityShaoXing::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityShaoXing::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B0850000";
  form.read15 = "BCB600000500B0950000";
  form.expected = m_Yktno.substr(0, 4);
  form.cardNo = [](const std::string& r) { return r.substr(20, 16) + Blanks(4); };
  // dataHead stays empty, so the data starts with file 05.
  return ReadCpuCardData(*this, form);
}

void CityShaoXing::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad)
    VerifyPin("CpuPin3Byte", 3);
  else
    m_CardData += GetData18();
  CommCity::InitLoad(amount);
}

void CityShaoXing::CPULoad() { CreditCpuCard(); }

void CityShaoXing::ReadTradeRecord() {
  SendOrThrow("BCB600000700A40000023F00", 5);
  const std::string file05 = SendOrThrow("BCB600000500B0850010", 6);
  // Asking for 16 bytes ensures 44 characters, so the city digits at 8 can be cut.
  const std::string answer = CardAnswer(file05, 16, 6);
  if (file05.substr(8, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  const std::string record3 = CardAnswer(SendOrThrow("BCB600000500B203D410", 6), 0, 6);
  const std::string record2 = CardAnswer(SendOrThrow("BCB600000500B202D410", 6), 0, 6);
  // Assigned last, so a failed step leaves m_CardData as it was.
  m_CardData = answer + record3 + record2;
}
