/*
 * Turns the operator's text settings into checked values and keeps one copy of them for the
 * process. FromOperatorSettings checks the values separately, so a malformed one does not spoil
 * the others. CurrentSettings fills the copy on first use and LoadControlSettings replaces it,
 * both under one mutex; callers get copies, which a later load does not change.
 */
#include "Ambrix/ControlSettings.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/settings/OperatorSettings.h"

namespace ambrix {
namespace {

std::mutex g_mutex;
bool g_loaded = false;
ControlSettings g_settings;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of exactly `count` bytes of hex, or "".
std::string HexBytes(const std::string& hex, std::size_t count) {
  // The length test keeps both indexes below in range: a count of 16 needs 32 digits.
  if (hex.size() != 2 * count) return {};
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return {};
    // "4F" gives 4 and 15, and 4 << 4 | 15 is 79, one byte.
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

bool AllDigits(const std::string& text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  // An empty text passes the loop, so it is refused here.
  return !text.empty();
}

std::string FixedWidth(const std::string& text, std::size_t width) { return text.size() == width ? text : ""; }

std::filesystem::path DefaultResultFolder() {
  // A relative path is passed over; when neither variable holds an absolute one the folder stays
  // empty.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return std::filesystem::path(state) / "tarvo";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "state" / "tarvo";
  return {};
}

}  // namespace

ControlSettings ControlSettings::FromOperatorSettings(const platform::OperatorSettings& settings) {
  ControlSettings out;
  out.cardServerHost = settings.GetOr("AmbrixServerHost", {});
  const std::string port = settings.GetOr("AmbrixServerPort", {});
  // Five digits at most keep strtol far from overflow. "65536" gets this far and becomes 0 in the
  // range check; an empty port skips both branches and keeps the default.
  if (AllDigits(port) && port.size() <= 5) {
    const long value = std::strtol(port.c_str(), nullptr, 10);
    out.cardServerPort = value > 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
  } else if (!port.empty()) {
    out.cardServerPort = 0;  // a port that is no port: nothing connects
  }
  const std::string merchant = settings.GetOr("AmbrixMerchantId", {});
  out.merchantId = merchant.size() == 20 && AllDigits(merchant) ? merchant : "";
  out.requestConstant = FixedWidth(settings.GetOr("AmbrixRequestConstant", {}), 8);
  out.replyConstant = FixedWidth(settings.GetOr("AmbrixReplyConstant", {}), 8);
  out.resultKey = HexBytes(settings.GetOr("AmbrixResultKey", {}), 16);
  out.resultIv = HexBytes(settings.GetOr("AmbrixResultIv", {}), 16);
  std::string record = settings.GetOr("AmbrixTerminalRecord", {});
  // The cast matters because toupper is undefined for a negative char. Raising the case first lets
  // "6e80" pass the prefix test.
  for (char& c : record) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // HexBytes serves only as a check here; the hex text itself is stored. The 130 bytes are tag,
  // length and 0x80 = 128 bytes of data.
  if (record.starts_with("6E80") && HexBytes(record, 130).size() == 130) out.terminalRecord = record;
  out.m1KeyRoot = HexBytes(settings.GetOr("AmbrixM1KeyRoot", {}), 16);
  const std::string folder = settings.GetOr("AmbrixResultFolder", {});
  if (folder.empty()) out.resultFolder = DefaultResultFolder();
  else if (std::filesystem::path(folder).is_absolute()) out.resultFolder = folder;
  return out;
}

ControlSettings CurrentSettings() {
  std::lock_guard lock(g_mutex);
  if (!g_loaded) {
    // Read under the lock, so threads that arrive together wait for one load. If it throws,
    // g_loaded stays false and the next call tries again.
    g_settings = ControlSettings::FromOperatorSettings(platform::OperatorSettings::LoadFromApplicationFolder());
    g_loaded = true;
  }
  return g_settings;
}

void LoadControlSettings(const platform::OperatorSettings& settings) {
  ControlSettings loaded = ControlSettings::FromOperatorSettings(settings);
  std::lock_guard lock(g_mutex);
  g_settings = std::move(loaded);
  // Keeps CurrentSettings from reading the file over these values.
  g_loaded = true;
}

}  // namespace ambrix
