#pragma once
// The rules of the terminal command layer that need no device: the reply
// check, the identification fields, the status code, the firmware age and the
// amount display commands. Positions in the comments count from 1.
#include <cstdint>
#include <optional>
#include <string>

struct PosIdentification {
  std::string type;     // character 20
  std::string version;  // characters 17 to 19
  std::string posid;    // the 12 characters that begin 16 before the end
};

// The fields of a reply to "FF00000014". A reply shorter than the 20 bytes
// and status word (44 characters) holds no identification: nothing.
std::optional<PosIdentification> ParseIdentification(const std::string& reply);

// The reply check: a pass-through command ("BCB60000...") needs at least 8
// characters ending "90009000", any other command at least 4 ending "9000".
bool ReplyPasses(const std::string& command, const std::string& reply);

// The reply left after a transport failure: "FFFF" and the status as 32-bit
// upper-case hex without leading zeros ("FFFFEEEE", "FFFF0").
std::string TransportFailureReply(int32_t status);

// The firmware is older than required: never for type "2"; for type "4" a
// decimal version below 111; for any other type a version beginning "FF" or
// below 130. The version's decimal value is its leading digits (0 for none).
bool IsOldVersion(const std::string& type, const std::string& version);

// The display command for an 8-character cents text: `prefix` ("BFDC000003"
// or "BFDD000003") and characters 3 to 8, or for a text beginning "-" the
// prefix, "FF" and characters 5 to 8. Nothing for a text of another length.
std::optional<std::string> AmountCommand(const std::string& prefix, const std::string& cents);

struct PosFlags {
  bool serviceRunning = false;
  bool resOk = false;
  bool hasReader = false;
  bool initSuccess = false;
  bool inWork = false;
};

// 0, 830003, 830002, 830001, 820002 or 820001.
int PosStatusCode(const PosFlags& flags);
