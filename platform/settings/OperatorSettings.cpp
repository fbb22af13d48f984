/*
 * Reads a flat XML file into a map from element name to text and answers lookups from it. Load
 * fills the map and sets the loaded flag only when the file parses and has the expected root, so a
 * failure leaves an empty, usable object.
 */
#include "platform/settings/OperatorSettings.h"

#include <pugixml.hpp>
#include <stdexcept>

#include "platform/fs/AppFolder.h"

namespace platform {

OperatorSettings OperatorSettings::Load(const std::filesystem::path& file) {
  OperatorSettings settings;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return settings;
  const pugi::xml_node root = doc.child("operator");
  if (!root) return settings;
  for (const pugi::xml_node node : root.children()) {
    // A repeated element overwrites the earlier one, so the last wins.
    if (node.type() == pugi::node_element) settings.values_[node.name()] = node.text().get();
  }
  settings.loaded_ = true;
  return settings;
}

OperatorSettings OperatorSettings::LoadFromApplicationFolder() {
  std::filesystem::path folder;
  try {
    folder = ApplicationFolder();
  } catch (const std::runtime_error&) {
    return {};
  }
  return Load(folder / kOperatorSettingsFile);
}

std::optional<std::string> OperatorSettings::Get(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // An element that is present but empty yields an empty string, so GetOr uses its fallback only
  // for an absent key.
  return it->second;
}

std::string OperatorSettings::GetOr(const std::string& key, const std::string& fallback) const {
  return Get(key).value_or(fallback);
}

}  // namespace platform
