#pragma once
// Card steps several city classes share: the CPU card reads and PIN checks,
// the M1 block reads, balance and write variants. Each throws MyRunTimeError
// with the code its caller names; every reply is length-checked before it is
// cut.
#include <functional>
#include <string>
#include <vector>

#include "city/CommCity.h"

namespace platform {
class OperatorSettings;
}

namespace city_steps {

inline const std::string kMadKey = "A0A1A2A3A4A5";

// Sends `command`; throws `code` when the terminal reports failure.
std::string SendOrThrow(const std::string& command, int code);
// The answer of a pass-through reply: without its 4 leading and 8 last
// characters; throws `code` when it holds fewer than `bytes` bytes.
std::string CardAnswer(const std::string& reply, std::size_t bytes, int code);

// The PINs are operator settings ("CpuPin2Byte", "CpuPin3Byte"), read on
// first use. VerifyPin throws 8 before sending anything when the PIN is
// missing or not 2*bytes decimal digits, and 8 when the card refuses it.
void VerifyPin(const char* settingName, std::size_t bytes);
void LoadCityPinSettings(const platform::OperatorSettings& settings);

// GET DATA (9 bytes); its first 18 characters. Failure: 8.
std::string GetData18();

// The card-number read of one city.
struct CpuCardForm {
  std::string read05;         // READ BINARY of file 05
  std::string read15;         // READ BINARY of file 15
  std::size_t checkAt = 8;    // reply offset of the city check
  std::string expected;       // empty: no check
  std::size_t needed = 36;    // reply characters the check and number use
  std::function<std::string(const std::string& reply)> cardNo;
  std::function<void(const std::string& cardNo)> checkCardNo;  // may throw
  std::string dataHead;       // what the card data begins with
};
std::string ReadCpuCardData(CommCity& city, const CpuCardForm& form);

// The M1 first read of three blocks with `key`; the 3 blocks of 32 hex.
// Failure or a short reply: 6.
std::vector<std::string> M1ReadBlocks(const std::vector<int>& blocks, const std::string& key);
// The block image of (block, key) pairs; its reply less the status. Failure: `code`.
std::string M1BlockImage(const std::vector<std::pair<int, std::string>>& blocks, int code);
// The balance operation over half `half` (0 or 1) of m_M1Blocks; the reply.
// Failure, missing blocks or a reply shorter than `offset`+8: 7.
std::string M1BalanceReply(const CommCity& city, int half, std::size_t offset);
// The 8 decimal digits of the little-endian amount at `offset`.
std::string M1AmountAt(const std::string& reply, std::size_t offset);

enum class M1Write { W1, W2, XiaMen, ChongQing };
void M1WritePackets(CommCity& city, M1Write variant);

// `count` blanks / zeros.
std::string Blanks(std::size_t count);
std::string Zeros(std::size_t count);

}  // namespace city_steps
