/*
 * Handles M1 and CPU cards, both recognised by the digits 3150. The M1 steps take the balance
 * blocks and the write packets from front-end data; the CPU read leaves m_CardData ready for
 * InitLoad, which overwrites part of it when m_bLoad is false.
 */
#include "city/CityNingBo.h"

#include "city/CityCardSteps.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityNingBo::ReadM1Card() {
  GetRandom();
  m_M1Key = kMadKey;
  const auto b = M1ReadBlocks({0, 1, 2}, m_M1Key);
  // A literal, because the first four digits of m_Yktno are 3100 and would not match.
  if (b[2].substr(12, 4) != "3150") throw MyRunTimeError(840003);
  m_CardNo = b[2].substr(12, 4) + b[2].substr(4, 8) + Blanks(8);
  m_CardData = M1BlockImage({{0, m_M1Key}, {1, m_M1Key}, {2, m_M1Key}, {3, m_M1Key}}, 11);
}

void CityNingBo::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityNingBo::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 0, 128), 128); }

// W1 confirms after the first packet.
void CityNingBo::M1Load() { M1WritePackets(*this, M1Write::W1); }

void CityNingBo::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityNingBo::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B0850000";
  form.read15 = "BCB600000500B0950000";
  form.expected = "3150";
  form.cardNo = [](const std::string& r) { return r.substr(20, 16) + Blanks(4); };
  form.dataHead = m_CardSerial + Zeros(18);
  return ReadCpuCardData(*this, form);
}

void CityNingBo::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad) {
    VerifyPin("CpuPin3Byte", 3);
  } else {
    const std::string data = GetData18();
    // Padding to 16 + 18 = 34 keeps the replace within the string.
    if (m_CardData.size() < 34) m_CardData.resize(34, '0');
    m_CardData.replace(16, 18, data);
  }
  CommCity::InitLoad(amount);
}

void CityNingBo::CPULoad() { CreditCpuCard(); }
