// Card detection and the balance read of a CPU card.
#include "Ambrix/CommCity.h"
#include "Ambrix/CommonFunc.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/M1KeyRule.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {
namespace {

constexpr int kResetRefused = 830004;
constexpr int kNoCard = 840001;
constexpr int kUnsupportedCard = 840002;
constexpr int kNoActivation = 840004;
constexpr int kCardCommandFailed = 840005;

bool IsM1Type(const std::string& type) {
  return type == "08" || type == "18" || type == "88" || type == "09" || type == "00" || type == "04";
}

}  // namespace

int CommCity::DetectCard() {
  m_CardNo.clear();
  m_OrderID1.clear();
  m_Blance.clear();
  m_CardData.clear();
  m_CardSerial.clear();
  m_afterBlance = "10000000";
  m_bWritten = 0;

  if (const int status = ThePosTerminal().GetPosStatus(); status != 0) return status;
  std::string reply;
  if (!Send("BCC7000000", reply)) return kResetRefused;

  // An M1 card: its data-sector key comes from its serial.
  const auto m1Card = [this](const std::string& uid) {
    m_M1Key = DeriveM1Key(uid);
    if (m_M1Key.empty()) return kUnsupportedCard;  // no issuer key: the card cannot be read
    g_bCpuCard = 0;
    g_nCardType = 0;
    m_CardSerial = uid;
    return 0;
  };

  bool retryLeft = true;
  for (;;) {
    std::string found;
    if (!Send("BC3600000100", found)) return kNoCard;
    if (found.size() < 6) return kUnsupportedCard;
    const std::string type = found.substr(found.size() - 6, 2);  // the two before the status word
    std::string uid;
    if (IsM1Type(type)) {
      if (!Cut(found, 4, 8, uid)) return kUnsupportedCard;
      return m1Card(uid);
    }
    if (m_Cityno == "1592") {
      // An authentication with the published key tells an M1 card of another type.
      std::string probe;
      if (Send("BCD00000080000A0A1A2A3A4A5", probe)) {
        if (probe.size() < 12) return kUnsupportedCard;  // no serial before the status word
        return m1Card(probe.substr(0, 8));
      }
    }
    g_bCpuCard = 1;
    if (type == "FF") {
      g_nCardType = 4;
      if (m_Cityno != "1755" || found.size() < 20) return kUnsupportedCard;
      m_CardSerial = found.substr(4, 16) + "534E00";
      return 0;
    }
    if (type == "FE") return kUnsupportedCard;
    if (!Cut(found, 4, 8, uid)) return kUnsupportedCard;
    m_CSN = uid;
    g_nCardType = 1;
    std::string answer;
    if (!Send("BC74000000", answer)) {
      // A CPU card may miss the activation right after the search: once more.
      if (!retryLeft) return kNoActivation;
      retryLeft = false;
      continue;
    }
    if (answer.size() >= 20) {
      m_CardSerial = answer.substr(answer.size() - 20, 16);
      return 0;
    }
    if (answer.size() >= 14 && answer[2] == '7') {
      m_CardSerial = uid + answer.substr(10, 4) + "00";
      return 0;
    }
    return kUnsupportedCard;
  }
}

int CommCity::ReadBalance(std::string& out) {
  std::string reply;
  if (!Send("BCB600000700A40000023F00", reply) || !Send("BCB600000700A40000023F01", reply) ||
      !Send("BCB6000005805C000204", reply))
    return kCardCommandFailed;
  // "0A00", the 4-byte balance, the card's and the terminal's status words.
  if (reply.size() < 20) return kCardCommandFailed;
  const std::string balance = HexToDec8(reply.substr(4, 8));
  if (balance.empty()) return kCardCommandFailed;
  out = balance;
  return 0;
}

}  // namespace ambrix
