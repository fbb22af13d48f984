#pragma once
// The operator settings file "operator.xml" beside the programs: keys, PINs,
// merchant ids, addresses and the other values the operator supplies. The
// file is a flat list of elements under <operator>:
//
//   <operator>
//     <SignKey1Release>...</SignKey1Release>
//     ...
//   </operator>
//
// Values are text as stored (ASCII or UTF-8 in the file; callers convert).
// Nothing here logs or prints a value.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

class OperatorSettings {
 public:
  // Reads `file`; a missing or unreadable file gives an empty set, a file
  // that is not well-formed XML too (Loaded() tells which).
  static OperatorSettings Load(const std::filesystem::path& file);
  // "operator.xml" in the application folder; an empty set when the
  // application folder cannot be resolved.
  static OperatorSettings LoadFromApplicationFolder();

  bool Loaded() const { return loaded_; }
  std::optional<std::string> Get(const std::string& key) const;
  std::string GetOr(const std::string& key, const std::string& fallback) const;

 private:
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
};

inline constexpr const char* kOperatorSettingsFile = "operator.xml";

}  // namespace platform
