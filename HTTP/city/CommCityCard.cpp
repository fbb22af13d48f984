// Card finding and the card reads every city shares.
#include <cstdio>
#include <cstdlib>

#include "city/CardReplies.h"
#include "city/CommCity.h"
#include "city/M1KeyRule.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

namespace {

const char* const kSearch = "BC3600000100";
const char* const kActivate = "BC74000000";
const char* const kRandom = "BC84000020";
const char* const kSelectMf = "BCB600000700A40000023F00";
const char* const kSelectAdf = "BCB600000700A40000023F01";
const char* const kGetBalance = "BCB6000005805C000204";
const char* const kWriteFile = "BCB600000D04D6950808";
const char* const kM1CardNo = "BCD0048B80";

// Search types of M1 cards, tested in this order.
const char* const kM1Types[] = {"08", "18", "88", "09", "00", "04"};

// Search answer: 4 leading characters, the serial, the type, "9000".
constexpr std::size_t kSearchMin = 4 + 2 + 4;
constexpr std::size_t kM1SearchMin = 4 + 8 + 2 + 4;
constexpr std::size_t kFelicaSearchMin = 20;
// Answer to select: the long form carries the serial in its last 8 bytes.
constexpr std::size_t kLongAts = 20;
constexpr std::size_t kShortAtsMin = 14;
constexpr std::size_t kRandomHex = 64;

bool IsM1Type(const std::string& type) {
  for (const char* m1 : kM1Types)
    if (type == m1) return true;
  return false;
}

// Rounds to whole cents and pads with zeros: 12.5 becomes "00001250". Eight is a minimum width, so
// 1000000 gives nine digits.
std::string Cents8(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%08.0f", amount * 100);
  return text;
}

}  // namespace

// Clears what the previous card left, then searches. M1 and "FF" cards are settled by the search
// answer alone, while other cards must also be activated to get their serial. A failed activation
// allows one new search; a second failure throws 840004.
void CommCity::FindCard() {
  m_CardNo.clear();
  m_Blance.clear();
  m_afterBlance.clear();
  m_CardData.clear();
  m_CardSerial.clear();
  m_Random.clear();
  m_Amt.clear();
  m_OrderID.clear();
  m_Action.clear();
  m_strRetinfo.assign(120, '0');
  m_bWritten = 0;
  m_bLoadGranted = 0;
  m_bCardChanged = 0;
  g_nCardKind = 1;
  PosTerminal& pos = ThePosTerminal();
  pos.SendC7();

  bool retryLeft = true;
  for (;;) {
    std::string answer;
    if (!pos.SendCmd(kSearch, answer)) throw MyRunTimeError(840001);
    if (answer.size() < kSearchMin) throw MyRunTimeError(840002);
    // The type sits just before the four status characters: in an 18-character answer it is
    // characters 12 and 13, after the 8-character serial.
    const std::string type = answer.substr(answer.size() - 6, 2);

    if (IsM1Type(type)) {
      if (answer.size() < kM1SearchMin) throw MyRunTimeError(840002);
      g_bCpuCard = 0;
      m_M1Key = DeriveM1Key(answer.substr(4, 8));
      m_CardSerial = answer.substr(4, 8);
      return;
    }
    g_bCpuCard = 1;
    if (type == "FF") {
      g_nCardKind = 4;
      if (answer.size() < kFelicaSearchMin) throw MyRunTimeError(840002);
      m_CardSerial = answer.substr(4, 16) + "SONY00";
      return;
    }
    if (type == "FE" || answer.size() < kM1SearchMin) throw MyRunTimeError(840002);

    m_CardUid = answer.substr(4, 8);
    g_nCardKind = 1;
    std::string ats;
    if (pos.SendCmd(kActivate, ats)) {
      m_CpuAts = WithoutStatus(ats);
      if (ats.size() >= kLongAts) {
        // The last 20 characters are the 16-character serial and the status; card system 318000
        // takes the whole answer without its status instead.
        m_CardSerial = m_Yktno == "318000" ? m_CpuAts : ats.substr(ats.size() - 20, 16);
      } else if (ats[2] == '7' && ats.size() >= kShortAtsMin) {
        // The short form is put together from 8 + 4 + 2 characters, which makes a serial of 14.
        m_CardSerial = m_CardUid + ats.substr(10, 4) + "00";
      } else {
        throw MyRunTimeError(840002);
      }
      return;
    }
    if (!retryLeft) throw MyRunTimeError(840004);
    retryLeft = false;
  }
}

void CommCity::GetRandom() {
  std::string reply;
  // The command's final 20 is hexadecimal and asks for 32 bytes, so 64 characters and a
  // 4-character status must arrive.
  if (!ThePosTerminal().SendCmd(kRandom, reply) || reply.size() < kRandomHex + 4) throw MyRunTimeError(9);
  m_Random = reply.substr(0, kRandomHex);
}

void CommCity::GetCardInfo(std::string& cardNo, double& balance) const {
  cardNo = m_CardNo;
  // The stored balance is in cents: "00001250" gives 12.5, and an empty text gives 0.
  balance = std::atof(m_Blance.c_str()) / 100;
}

// Selects 3F00 and then 3F01 first, because the balance command works on the selected application.
// The balance is the 8 hex characters after the reply's first four.
std::string CommCity::ReadBalance() {
  PosTerminal& pos = ThePosTerminal();
  std::string reply;
  if (!pos.SendCmd(kSelectMf, reply)) throw MyRunTimeError(5);
  if (!pos.SendCmd(kSelectAdf, reply)) throw MyRunTimeError(5);
  if (!pos.SendCmd(kGetBalance, reply) || !HoldsAnswer(reply, 4)) throw MyRunTimeError(7);
  return HexToDec8(reply.substr(4, 8));
}

// Sends the pieces that the card query stored in m_M1Blocks one by one and joins the answers
// without their status. A last piece of less than kM1Piece characters throws 11; no pieces give an
// empty result.
std::string CommCity::ReadM1CardNo() {
  PosTerminal& pos = ThePosTerminal();
  std::string result;
  for (std::size_t at = 0; at < m_M1Blocks.size(); at += kM1Piece) {
    const std::string piece = m_M1Blocks.substr(at, kM1Piece);
    // A piece that cannot form the command is never sent.
    if (!IsHexOfLength(piece, kM1Piece)) throw MyRunTimeError(11);
    std::string reply;
    if (!pos.SendCmd(kM1CardNo + piece, reply)) throw MyRunTimeError(11);
    result += WithoutStatus(reply);
  }
  return result;
}

void CommCity::ShowAmount(double amount) { ThePosTerminal().ShowAmount(Cents8(amount)); }

// Writes the 8 bytes that QueryCard has just stored in m_LoadData, then finds and activates the
// card again. m_CpuAts must be renewed here, since CreditCpuCard compares it to detect a changed
// card, and m_CardData is reread for the repeated query.
void CommCity::WriteCardFile() {
  if (!IsHexOfLength(m_LoadData, 16)) throw MyRunTimeError(14);
  PosTerminal& pos = ThePosTerminal();
  std::string reply;
  if (!pos.SendCmd(kWriteFile + m_LoadData, reply)) throw MyRunTimeError(14);
  pos.SendC7();
  if (!pos.SendCmd(kSearch, reply)) throw MyRunTimeError(840001);
  if (!pos.SendCmd(kActivate, reply)) throw MyRunTimeError(840004);
  m_CpuAts = WithoutStatus(reply);
  m_CardData = ReadCPUCardNo();
}

void CommCity::GetAfterBalance() {
  // Set before the read so that a read that throws leaves this marker behind; ConfirmResult takes
  // it as "balance not known" and skips its comparison.
  m_afterBlance = "10000000";
  m_afterBlance = g_bCpuCard ? ReadBalance() : GetM1Balance();
}

void CommCity::GetAfterCardInfo() { m_CardData = g_bCpuCard ? ReadCPUCardNo() : ReadM1CardNo(); }
