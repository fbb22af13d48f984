/*
 * Parses the manifest text with pugixml and copies the wanted texts into plain strings, so the
 * result outlives the document. Both entries must be found, or the whole manifest is refused.
 */
#include "Start/shared/UpdateManifest.h"

#include <pugixml.hpp>

namespace {

std::optional<ManifestEntry> ReadEntry(const pugi::xml_document& doc, const char* name) {
  const pugi::xml_node element = doc.child(name);
  const pugi::xml_node version = element.child("new");
  // Only a missing `new` fails the entry; an empty one passes and gives an empty version.
  if (!version) return std::nullopt;
  ManifestEntry entry;
  entry.version = version.text().get();
  if (const pugi::xml_node digest = element.child("sha256")) entry.sha256 = digest.text().get();
  if (const pugi::xml_node size = element.child("size")) entry.size = size.text().get();
  return entry;
}

}  // namespace

std::optional<UpdateManifest> ParseUpdateManifest(std::string_view text) {
  pugi::xml_document doc;
  if (text.empty() || !doc.load_buffer(text.data(), text.size())) return std::nullopt;
  auto main = ReadEntry(doc, "main");
  if (!main) return std::nullopt;
  auto core = ReadEntry(doc, "core");
  if (!core) return std::nullopt;
  return UpdateManifest{std::move(*main), std::move(*core)};
}
