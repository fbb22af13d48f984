#pragma once
// The card commands the simulated card server hands out, in the three shapes
// the control runs, and the readers of what the control sends back.
//
// CPU command list: count "%02d", "00", then per command LL ("%02X" of its
//   length in characters), the APDU, "90".
// MIFARE Classic script: count of 8-byte random blocks "%02d" (character
//   0-1), 32 zeros, the random flag (34-35, "00": no random), the record count
//   "%02d" (36-37), then per record: return flag, operation ("0" block read
//   "BCD0048B", "1" block write "BCD10484"), "%04X" of the data's length,
//   the data (an M1Packet). The control answers with "01", 32 zeros, the
//   random flag and the random (or "00"), "%02X" of the returned records and
//   per record "%04X" of its length and the data read.
// Shenzhen script: an 18-character head, then per APDU "%04X" of its length
//   and the APDU. The control answers with the head, "0000" (or "FFFF" when a
//   command failed) and per answer "%04X" of its length and the answer
//   (card data and status word).
#include <optional>
#include <string>
#include <vector>

namespace cardserver_sim {

std::string ApduList(const std::vector<std::string>& apdus);

struct M1Record {
  bool returned = false;  // the answer goes back to the server
  char operation = '0';   // '0' read packet, '1' write packet
  std::string packetHex;
};
// `randomBlocks` 0: no random.
std::string M1Script(int randomBlocks, const std::vector<M1Record>& records);

// The control's answer to an M1 script that asked for `randomBlocks` (0:
// none) and returned `records` answers: the data of each, or nothing with a
// problem text when the answer does not have that shape.
std::optional<std::vector<std::string>> ReadM1Answer(const std::string& answer, int randomBlocks,
                                                     std::size_t records, std::string& problem);

std::string SzScript(const std::string& head, const std::vector<std::string>& apdus);

struct SzAnswer {
  std::string head;
  bool failed = false;  // "FFFF"
  std::vector<std::string> answers;  // card data and status word each
};
std::optional<SzAnswer> ReadSzAnswer(const std::string& cardData, std::string& problem);

}  // namespace cardserver_sim
