#pragma once
// The vocabulary of the simulated card server: the message kinds it tells
// apart, its own result codes, the faults a test can plan per message kind,
// the scenario values that shape its answers, and the record of each purse
// check it made.
#include <cstdint>
#include <optional>
#include <string>

namespace cardserver_sim {

// Result codes of the simulated server. "000000" and the Xiamen retry code
// are the protocol's; the others are this simulator's own choice.
inline constexpr const char* kOk = "000000";
inline constexpr const char* kSignatureRefused = "000002";  // request signature wrong
inline constexpr const char* kFormatRefused = "000003";     // a field of wrong width or content
inline constexpr const char* kUnknownTrade = "000004";      // order number or server sequence not handed out
inline constexpr const char* kCardCheckFailed = "000005";   // MAC1 or the card's answers do not verify
inline constexpr const char* kBalanceTooLow = "000006";     // a debit above the balance
inline constexpr const char* kCardScriptFailed = "000007";  // a Shenzhen script came back marked "FFFF"
inline constexpr const char* kXiaMenRetry = "011011";

// The message kinds; "110101" and "201101" each stand for two of them and
// are told apart by their bodies.
enum class MessageKind {
  Unknown,
  CpuTrade,      // "110101" of a CPU card
  M1Trade,       // "110101" of a MIFARE Classic card
  LoadRequest,   // "2011" + "01"
  DebitRequest,  // "3011" + "01"
  LoadCredit,    // "2101" + "01"
  DebitCredit,   // "3101" + "01"
  LoadResult,    // "2201" + "01"
  DebitResult,   // "3201" + "01"
  M1WriteBack,   // "201101"
  SzCardInfo,    // "101101"
  SzLoad,        // "2001" + "01"
  SzDebit,       // "3003" + "01"
};

// A short name for test output ("CpuTrade", ...).
const char* KindName(MessageKind kind);
// The minimum length of the reply the control accepts (0: none).
std::size_t MinimumReplyLength(MessageKind kind);

enum class Fault {
  None,
  BadSignature,        // the reply's signature is wrong in one digit
  UpperCaseSignature,  // the right signature in upper case
  ShortLengthField,    // the reply's length field is "0003"
  OneShort,            // one character under the kind's minimum (else the last character dropped); framed and signed to match
  AtMinimum,           // exactly the kind's minimum: the body before the card data cut or filled with "0", card data and tail kept
  CutAndClose,         // half the reply comes, then the connection closes
  Stall,               // no reply until ReleaseStalls or Stop, then the connection closes
  Hold,                // the reply waits until ReleaseStalls, then comes (Stop: the connection closes)
  EmptyCardData,       // no card data: an empty command list or card script (credits: a list of count "00"; Shenzhen: the 18-character head alone)
};

struct ReplyPlan {
  std::string result = kOk;
  Fault fault = Fault::None;
};

// Values that shape the answers; every member has the default the server
// starts with.
struct Scenario {
  // The date-time of every reply (14 characters, sent as given, so a test
  // may also send a malformed one); unset: the request header's date-time.
  std::optional<std::string> replyDateTime;
  // MIFARE Classic card information and Shenzhen passes never report "done".
  bool endlessPasses = false;
  // Command list of a CPU debit: "01" INITIALIZE FOR PURCHASE alone; "02"
  // READ BINARY of 9 bytes of file 15 first (its answer is the debit's
  // init data).
  std::string debitListKind = "01";
  // The credit list reads the balance after the credit command.
  bool creditReadsBalance = false;
  // MIFARE Classic write-backs are debits (the write-back message does not say).
  bool m1Debits = false;
  // The server knows the balance: MIFARE Classic and Shenzhen card
  // information is done in the first pass, without a card script.
  std::optional<std::uint32_t> knownBalance;
  // Card numbers the server reports: MIFARE Classic (empty: the serial as a
  // 10-digit decimal number) and Shenzhen (9 digits).
  std::string m1CardNo;
  std::string szCardNo = "328765432";
};

// One verification of purse values against the simulated cards' keys.
struct PurseCheck {
  std::string type;     // the message type that carried the values
  std::string orderId;  // the server's order number or sequence of the trade
  bool ok = false;
  std::string detail;   // what did not match, or what was verified
};

}  // namespace cardserver_sim
