/*
 * Serves CPU cards: the read fills m_CardData, and InitLoad then either presents the PIN or puts
 * the card's GET DATA answer into m_CardData before the CommCity step.
 */
#include "city/CityNanChang.h"

#include "city/CityCardSteps.h"
#include "terminal/CommonFunc.h"

using namespace city_steps;

void CityNanChang::GetCPUCardInfo() {
  m_CardData = ReadCPUCardNo();
  m_Blance = ReadBalance();
}

std::string CityNanChang::ReadCPUCardNo() {
  CpuCardForm form;
  form.read05 = "BCB600000500B085001E";
  form.read15 = "BCB600000500B0950022";
  form.expected = m_Yktno.substr(0, 4);
  form.cardNo = [](const std::string& r) { return r.substr(20, 8) + HexToDec8(r.substr(28, 8)) + Blanks(4); };
  form.dataHead = m_CardSerial + Zeros(18);
  return ReadCpuCardData(*this, form);
}

void CityNanChang::InitLoad(const double& amount) {
  GetRandom();
  if (m_bLoad) {
    VerifyPin("CpuPin2Byte", 2);
  } else {
    const std::string data = GetData18();
    // The answer fills characters 16 to 33, so the string is first brought to 34, or replace could
    // throw.
    if (m_CardData.size() < 34) m_CardData.resize(34, '0');
    m_CardData.replace(16, 18, data);
  }
  CommCity::InitLoad(amount);
}

void CityNanChang::CPULoad() { CreditCpuCard(); }
