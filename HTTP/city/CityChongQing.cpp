/*
 * Handles M1 and CPU cards; both reads check the city digits before they keep the card number. M1
 * balances need both halves of m_M1Blocks, since GetM1Balance uses the second. InitLoad presents
 * the PIN, when m_bLoad is set, before the CommCity part runs.
 */
#include "city/CityChongQing.h"

#include "city/CardReplies.h"
#include "city/CityCardSteps.h"
#include "terminal/MyRunTimeError.h"

using namespace city_steps;

void CityChongQing::ReadM1Card() {
  GetRandom();
  const auto b = M1ReadBlocks({4, 5, 6}, m_M1Key);
  if (b[0].substr(0, 4) != m_Yktno.substr(0, 4)) throw MyRunTimeError(840003);
  m_CardNo = b[0].substr(0, 16) + Blanks(4);
  // Blocks 0 and 1 use the fixed key, blocks 4 to 6 the key in m_M1Key.
  m_CardData = M1BlockImage({{0, kMadKey}, {1, kMadKey}, {4, m_M1Key}, {5, m_M1Key}, {6, m_M1Key}}, 6);
}

void CityChongQing::GetM1CardInfo() {
  m_Blance = GetM1Balance();
  m_CardData = ReadM1CardNo();
}

std::string CityChongQing::GetM1Balance() { return M1AmountAt(M1BalanceReply(*this, 1, 32), 32); }

void CityChongQing::M1Load() { M1WritePackets(*this, M1Write::ChongQing); }

void CityChongQing::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityChongQing::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B0850000";
  form.read15 = "BCB600000500B0950000";
  form.checkAt = 24;
  form.expected = m_Yktno.substr(0, 4);
  // The number ends at 28 + 16 = 44, past the default of 36.
  form.needed = 44;
  form.cardNo = [](const std::string& r) { return r.substr(28, 16) + Blanks(4); };
  form.dataHead = m_CardSerial + Zeros(18);
  return ReadCpuCardData(*this, form);
}

void CityChongQing::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad) {
    // The load PIN comes with the card query; only its own form is sent.
    if (!IsHexOfLength(m_LoadPin, 12)) throw MyRunTimeError(8);
    // 0B is 11 bytes: 4 of header, 1 of length and 6 of PIN.
    SendOrThrow("BCB600000B0020000006" + m_LoadPin, 8);
  }
  CommCity::InitLoad(amount);
}

void CityChongQing::CPULoad() { CreditCpuCard(); }
