#pragma once
// The operator's values for the control, from the operator settings file
// ("operator.xml"), under element names of the control's own:
//   AmbrixServerHost       the card server: host name or dotted IPv4 address
//   AmbrixServerPort       its port; 49999 when missing
//   AmbrixMerchantId       the merchant id of the messages until a trade sets
//                          one (20 digits)
//   AmbrixRequestConstant  8 characters appended to a request before signing
//   AmbrixReplyConstant    8 characters appended to a reply's signed part
//   AmbrixResultKey        AES-128 key of the result file, 32 hex digits
//   AmbrixResultIv         its initialisation vector, 32 hex digits
//   AmbrixTerminalRecord   the 130-byte record written to the terminal at
//                          every connect (260 hex digits: tag 6E, length 80)
//   AmbrixM1KeyRoot        the M1 card issuer's root key (2-key triple DES,
//                          32 hex digits)
//   AmbrixResultFolder     the folder of the result file, an absolute path;
//                          when missing the user's state folder
//                          ($XDG_STATE_HOME/Ambrix, else ~/.local/state/Ambrix)
// A value that is missing or malformed stays empty: loading never fails, and
// the user of the value refuses its work (no connect, no record, no key).
// Nothing here logs or prints a value.
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {
class OperatorSettings;
}

namespace ambrix {

struct ControlSettings {
  std::string cardServerHost;
  std::uint16_t cardServerPort = 49999;
  std::string merchantId;       // 20 digits or empty
  std::string requestConstant;  // 8 characters or empty
  std::string replyConstant;    // 8 characters or empty
  std::string resultKey;        // 16 bytes or empty
  std::string resultIv;         // 16 bytes or empty
  std::string terminalRecord;   // 260 upper-case hex digits or empty
  std::string m1KeyRoot;        // 16 bytes or empty
  std::filesystem::path resultFolder;

  static ControlSettings FromOperatorSettings(const platform::OperatorSettings& settings);
};

// A copy of the control's settings; the first call without LoadControlSettings
// reads "operator.xml" of the application folder. Any thread may call it.
ControlSettings CurrentSettings();
// Takes the settings from `settings` from now on (the module at load, tests).
void LoadControlSettings(const platform::OperatorSettings& settings);

}  // namespace ambrix
