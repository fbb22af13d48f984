// Initialise-for-load, the CPU credit with its proof recovery, and the M1
// recovery packets.
#include <cstdio>
#include <cstdlib>

#include "city/CardReplies.h"
#include "city/CommCity.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

namespace {

const char* const kSearch = "BC3600000100";
const char* const kActivate = "BC74000000";
const char* const kSelectAdf = "BCB600000700A40000023F01";
const char* const kM1Read = "BCD0040080";
const char* const kM1Write = "BCD1048480";

// INITIALIZE FOR LOAD answers 16 bytes (balance, counter, key version,
// algorithm, random, MAC1), INITIALIZE FOR PURCHASE 15.
constexpr std::size_t kLoadInitAnswer = 16;
constexpr std::size_t kPurchaseInitAnswer = 15;
// The credit answers the TAC; the transaction proof 4 bytes and the TAC.
constexpr std::size_t kCreditAnswer = 4;
constexpr std::size_t kProofAnswer = 8;

std::string Cents8(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%08.0f", amount * 100);
  return text;
}

bool IsDecimal8(const std::string& text) {
  if (text.size() != 8) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The counter of the transaction to prove: the initialise answer's plus one.
std::string ProofCounter(const std::string& atc) {
  const unsigned long value = IsHexOfLength(atc, 4) ? std::strtoul(atc.c_str(), nullptr, 16) : 0;
  char text[8];
  std::snprintf(text, sizeof text, "%04lX", (value + 1) & 0xFFFF);
  return text;
}

}  // namespace

void CommCity::InitLoad(const double& amount) {
  m_InitReply.clear();
  m_Amt = Cents8(amount);
  // Both go into the command: an amount past 8 digits or a terminal number
  // of another form would change its length.
  if (!IsDecimal8(m_Amt) || !IsHexOfLength(m_TermNo, 12)) throw MyRunTimeError(13);
  const std::string command =
      std::string("BCB600001080500") + (m_bLoad ? "0" : "1") + "020B01" + DecToHex8(m_Amt) + m_TermNo;
  std::string reply;
  const bool sent = ThePosTerminal().SendCmd(command, reply);
  const std::size_t answer = m_bLoad ? kLoadInitAnswer : kPurchaseInitAnswer;
  if (!sent || reply.size() != 4 + 2 * answer + 8) {
    ReportCardError(reply, command);
    throw MyRunTimeError(10);
  }
  m_Atc = reply.substr(12, 4);
  m_InitReply = reply.substr(4, reply.size() - 12);
}

void CommCity::CreditCpuCard() {
  m_Tac.clear();
  const bool wholeApdu = m_Yktno == "318000";
  std::size_t length;
  std::string head;
  if (m_bLoad) {
    length = wholeApdu ? 32 : 22;
    head = wholeApdu ? "BCB6000010" : "BCB6000010805200000B";
  } else {
    length = wholeApdu ? 40 : 30;
    head = wholeApdu ? "BCB6000014" : "BCB6000014805401000F";
  }
  // Front-end data that cannot form the command is never sent.
  if (m_LoadData.size() < length || !IsHexOfLength(m_LoadData.substr(0, length), length)) throw MyRunTimeError(11);
  m_CreditData = m_LoadData.substr(0, length);
  const std::string command = head + m_CreditData;

  PosTerminal& pos = ThePosTerminal();
  std::string reply;
  if (pos.SendCmd(command, reply) && HoldsAnswer(reply, kCreditAnswer)) {
    m_bWritten = 1;
    m_Tac = reply.substr(4, 8);
  } else {
    // The answer is lost or cut: the card may have taken the load all the
    // same, and the transaction proof tells.
    ReportCardError(reply, command);
    const std::string proof =
        std::string("BCB6000008805A00") + (m_bLoad ? "02" : "06") + "02" + ProofCounter(m_Atc) + "08";
    std::string proofReply;
    if (!pos.SendCmd(proof, proofReply) || !HoldsAnswer(proofReply, kProofAnswer)) {
      ReportCardError(proofReply, proof);
      pos.SendC7();
      std::string ignored;
      pos.SendCmd(kSearch, ignored);
      std::string ats;
      if (pos.SendCmd(kActivate, ats)) {
        if (WithoutStatus(ats) != m_CpuAts) {
          m_bCardChanged = 1;
          ReportCardError(ats, kActivate);
          throw MyRunTimeError(11);
        }
        m_CpuAts = WithoutStatus(ats);
      }
      pos.SendCmd(kSelectAdf, ignored);
      if (!pos.SendCmd(proof, proofReply) || !HoldsAnswer(proofReply, kProofAnswer)) {
        ReportCardError(proofReply, proof);
        throw MyRunTimeError(11);
      }
    }
    m_bWritten = 1;
    m_Tac = proofReply.substr(12, 8);
  }
  ConfirmResult();
}

void CommCity::SendM1Blocks(bool readFirst) {
  if (m_LoadData.size() != kM1Piece && m_LoadData.size() != 2 * kM1Piece) throw MyRunTimeError(13);
  SendM1Block(readFirst, m_LoadData.substr(0, kM1Piece));
  SendM1Block(!readFirst, m_LoadData.substr(kM1Piece));
}

void CommCity::SendM1Block(bool read, const std::string& piece) {
  if (piece.empty()) return;
  if (!IsHexOfLength(piece, kM1Piece)) throw MyRunTimeError(13);
  std::string reply;
  if (!ThePosTerminal().SendCmd((read ? kM1Read : kM1Write) + piece, reply)) throw MyRunTimeError(13);
}
