#pragma once
// The parts of the control's members that need no terminal: the command
// text of SendCmd, the joined answers it leaves for pOutVal, and FindCard's
// reading of the card search.
#include <cstddef>
#include <string>
#include <vector>

namespace ambrix {

inline constexpr std::size_t kMaxPageCommands = 15;
// The reader device takes no longer command.
inline constexpr std::size_t kMaxPageCommandBytes = 4096;
// The output buffer holds 4096 bytes with its terminating zero.
inline constexpr std::size_t kOutputLimit = 4095;

// The commands of a SendCmd text: upper-cased, then each the text between
// one "COM" and the next. False (and no commands) when the text does not
// begin with "COM", when a command is empty, of odd length, not hex or
// longer than kMaxPageCommandBytes bytes, or when there are more than
// kMaxPageCommands.
bool SplitPageCommands(const std::string& text, std::vector<std::string>& commands);

// The terminal's display commands ("BFDC" to "BFDF"), which only a type "4"
// terminal is sent.
bool IsDisplayCommand(const std::string& command);

// "COM" and each answer in turn, cut at kOutputLimit characters.
std::string JoinAnswers(const std::vector<std::string>& answers);

// FindCard's value for the reply to the card search, by the type byte 6
// characters before its end: 2 an M1 card ("08", "18", "88", "09", "00",
// "04"), 4 "FF", 5 "FE", 1 any other; -3 when the reply is too short to
// hold a type byte.
int FindCardResult(const std::string& searchReply);

}  // namespace ambrix
