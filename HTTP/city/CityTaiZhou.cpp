/*
 * Reads Taizhou cards and runs their loads by giving this city's offsets, keys and commands to
 * shared helpers, with the results kept in CommCity's members. The card query must fill m_M1Blocks
 * before GetM1CardInfo, or the M1 card data comes back empty. For a CPU card, InitLoad precedes
 * CPULoad, whose recovery path needs the counter in m_Atc.
 */
#include "city/CityTaiZhou.h"

#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityTaiZhou::ReadM1Card() {
  GetRandom();
  m_M1Key = kMadKey;
  const auto b = M1ReadBlocks({0, 1, 2}, m_M1Key);
  // Characters 12 to 15 of block 2 must equal the first four digits of the card system, "3180";
  // another card is refused with 840003.
  if (b[2].substr(12, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  m_CardNo = HexToDecShift5(b[0].substr(0, 8));
  m_CardNo.resize(20, ' ');
  m_CardData = M1BlockImage({{0, m_M1Key}, {1, m_M1Key}, {2, m_M1Key}}, 11);
}

void CityTaiZhou::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityTaiZhou::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 1, 0), 0); }

void CityTaiZhou::M1Load() { M1WritePackets(*this, M1Write::W1); }

void CityTaiZhou::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityTaiZhou::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B0850000";
  form.read15 = "BCB600000500B0950000";
  form.expected = m_Yktno.substr(0, 4);
  form.cardNo = [](const std::string& r) { return r.substr(20, 16) + Blanks(4); };
  form.dataHead = m_CardSerial + Zeros(18);
  return ReadCpuCardData(*this, form);
}

void CityTaiZhou::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad) {
    VerifyPin("CpuPin3Byte", 3);
  } else {
    const std::string data = GetData18();
    // 34 is 16 + 18: the padding keeps the replaced range inside the string when the card data is
    // shorter.
    if (m_CardData.size() < 34) m_CardData.resize(34, '0');
    m_CardData.replace(16, 18, data);
  }
  CommCity::InitLoad(amount);
}

void CityTaiZhou::CPULoad() { CreditCpuCard(); }
