/*
 * Builds hex command strings, sends them through the shared terminal and cuts the replies that the
 * city classes need. The card steps go through SendOrThrow, except M1WritePackets, which calls the
 * terminal itself because it needs the reply of a failed packet. CardAnswer strips the frame of
 * CPU card replies, while M1 replies are cut from offset 0. PIN settings sit in g_pins, shared by
 * callers under g_pinMutex; card state is kept in the CommCity passed in.
 */
#include "city/CityCardSteps.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "city/CardReplies.h"
#include "platform/settings/OperatorSettings.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

namespace city_steps {
namespace {

const char* const kSelectMf = "BCB600000700A40000023F00";
const char* const kSelectAdf = "BCB600000700A40000023F01";
const char* const kGetData = "BCB600000580CA000009";
const char* const kM1Balance = "BCD0040080";
const char* const kM1Write = "BCD1048480";

std::mutex g_pinMutex;
std::optional<platform::OperatorSettings> g_pins;

std::string PinSetting(const char* name) {
  std::lock_guard lock(g_pinMutex);
  // Loaded once and kept; if loading throws, g_pins stays empty and the next call tries again.
  if (!g_pins) g_pins = platform::OperatorSettings::LoadFromApplicationFolder();
  return g_pins->GetOr(name, {});
}

bool IsDigits(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Hex2(std::size_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
  return text;
}

std::string BlockList(const std::vector<std::pair<int, std::string>>& blocks) {
  // An entry is 8 bytes, a 2-byte block number and a 6-byte key, so three blocks give 24, written
  // as 18. Hex2 keeps the low byte, so a list must stay below 32 blocks.
  std::string list = Hex2(blocks.size() * 8);
  for (const auto& [block, key] : blocks) {
    char number[8];
    std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(block));
    list += number + key;
  }
  return list;
}

void Confirm(CommCity& city) {
  city.m_bWritten = 1;
  city.ConfirmResult();
}

}  // namespace

std::string Blanks(std::size_t count) { return std::string(count, ' '); }
std::string Zeros(std::size_t count) { return std::string(count, '0'); }

std::string SendOrThrow(const std::string& command, int code) {
  std::string reply;
  if (!ThePosTerminal().SendCmd(command, reply)) throw MyRunTimeError(code);
  return reply;
}

std::string CardAnswer(const std::string& reply, std::size_t bytes, int code) {
  if (!HoldsAnswer(reply, bytes)) throw MyRunTimeError(code);
  // HoldsAnswer has ensured at least 12 characters, so the subtraction cannot wrap.
  return reply.substr(4, reply.size() - 12);
}

void LoadCityPinSettings(const platform::OperatorSettings& settings) {
  std::lock_guard lock(g_pinMutex);
  g_pins = settings;
}

void VerifyPin(const char* settingName, std::size_t bytes) {
  const std::string pin = PinSetting(settingName);
  if (!IsDigits(pin, 2 * bytes)) throw MyRunTimeError(8);
  // The outer length counts the 4 header bytes, the length byte and the PIN: 2 PIN bytes give 07,
  // 3 give 08.
  SendOrThrow("BCB60000" + Hex2(bytes + 5) + "00200000" + Hex2(bytes) + pin, 8);
}

std::string GetData18() { return CardAnswer(SendOrThrow(kGetData, 8), 9, 8).substr(0, 18); }

std::string ReadCpuCardData(CommCity& city, const CpuCardForm& form) {
  SendOrThrow(kSelectMf, 5);
  const std::string file05 = SendOrThrow(form.read05, 6);
  // The needed count runs from the start of the reply; the 8 status characters come on top, so the
  // default 36 asks for 44.
  if (file05.size() < form.needed + 8) throw MyRunTimeError(6);
  if (!form.expected.empty() && file05.substr(form.checkAt, 4) != form.expected) throw MyRunTimeError(840003);
  city.m_CardNo = form.cardNo(file05);
  // Runs before the second select, so a refused card number ends the read early, with m_CardNo
  // already set.
  if (form.checkCardNo) form.checkCardNo(city.m_CardNo);
  std::string data = form.dataHead + CardAnswer(file05, 0, 6);
  SendOrThrow(kSelectAdf, 5);
  data += CardAnswer(SendOrThrow(form.read15, 6), 0, 6);
  return data;
}

std::vector<std::string> M1ReadBlocks(const std::vector<int>& blocks, const std::string& key) {
  std::vector<std::pair<int, std::string>> list;
  for (const int block : blocks) list.emplace_back(block, key);
  const std::string reply = SendOrThrow("BCD00000" + BlockList(list), 6);
  // Three blocks need 3 * 32 + 4 = 100 characters.
  if (reply.size() < 32 * blocks.size() + 4) throw MyRunTimeError(6);
  std::vector<std::string> data;
  for (std::size_t i = 0; i < blocks.size(); ++i) data.push_back(reply.substr(32 * i, 32));
  return data;
}

std::string M1BlockImage(const std::vector<std::pair<int, std::string>>& blocks, int code) {
  return WithoutStatus(SendOrThrow("BCD0008B" + BlockList(blocks), code));
}

std::string M1BalanceReply(const CommCity& city, int half, std::size_t offset) {
  // Half 1 covers characters 256 to 511, so it needs 512 characters of blocks.
  const std::size_t from = half == 0 ? 0 : kM1Piece;
  // Blocks the front-end did not send cannot form the command.
  if (city.m_M1Blocks.size() < from + kM1Piece || !IsHexOfLength(city.m_M1Blocks.substr(from, kM1Piece), kM1Piece))
    throw MyRunTimeError(7);
  const std::string reply = SendOrThrow(kM1Balance + city.m_M1Blocks.substr(from, kM1Piece), 7);
  if (reply.size() < offset + 8) throw MyRunTimeError(7);
  return reply;
}

std::string M1AmountAt(const std::string& reply, std::size_t offset) {
  // Checked again because a caller may cut at another offset than the one M1BalanceReply was
  // given.
  if (reply.size() < offset + 8) throw MyRunTimeError(7);
  return HexLEToDec8(reply.substr(offset, 8));
}

// Writes m_LoadData in packets of up to 256 characters; the variant decides after which packet
// Confirm runs and whether a failure goes to ReportCardError. Empty data sends nothing.
void M1WritePackets(CommCity& city, M1Write variant) {
  const std::string& data = city.m_LoadData;
  // Every packet is checked before the first is written.
  for (std::size_t at = 0; at < data.size(); at += kM1Piece) {
    const std::string packet = data.substr(at, kM1Piece);
    if (!IsHexOfLength(packet, packet.size())) throw MyRunTimeError(11);
  }
  int k = 1;
  for (std::size_t at = 0; at < data.size(); at += kM1Piece, ++k) {
    const std::string packet = data.substr(at, kM1Piece);
    // With m_bLoad false, ChongQing sends packet 3 as a balance command and then returns, so later
    // packets are not sent.
    const bool purchaseRead = variant == M1Write::ChongQing && k == 3 && !city.m_bLoad;
    const std::string command = (purchaseRead ? kM1Balance : kM1Write) + packet;
    std::string reply;
    if (!ThePosTerminal().SendCmd(command, reply)) {
      if (variant != M1Write::W2) {
        char head[40];
        std::snprintf(head, sizeof head, "The %d packet == ", k);
        city.ReportCardError(reply, head + command);
      }
      throw MyRunTimeError(11);
    }
    if (purchaseRead) return;
    switch (variant) {
      case M1Write::W1:
        if (k == 1) Confirm(city);
        break;
      case M1Write::W2:
        break;
      case M1Write::XiaMen:
        if (k == 1 && !city.m_bLoad) Confirm(city);
        // With m_bLoad false, three packets confirm twice, after 1 and 3; otherwise once, after 3.
        if (k == 3) Confirm(city);
        break;
      case M1Write::ChongQing:
        if (k == 1 && !city.m_bLoad) Confirm(city);
        if (k == 2) Confirm(city);
        break;
    }
  }
}

}  // namespace city_steps
