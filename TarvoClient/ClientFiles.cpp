/*
 * Reads and writes the client's small XML files and tests the launcher file on disk. Both readers
 * load through one helper, and the writer saves with the same encoding setting, so a city name
 * survives a round trip byte for byte. The launcher tests build on each other: the version note is
 * looked up only when type and size already fit.
 */
#include "ClientFiles.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <sstream>

#include "platform/fs/AppFolder.h"
#include "platform/version/VersionNote.h"

namespace {

// The files hold GBK bytes under a declaration without an encoding: read and
// write them as bytes, never converted.
bool LoadBytes(pugi::xml_document& doc, const std::filesystem::path& file) {
  return static_cast<bool>(doc.load_file(file.c_str(), pugi::parse_default, pugi::encoding_utf8));
}

}  // namespace

CfgValues ReadCfgXml(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!LoadBytes(doc, file)) return CfgValues{};
  CfgValues values;
  const pugi::xml_node autosys = doc.child("autosys");
  values.autosys = autosys ? std::atoi(autosys.text().get()) : 0;
  // An element that is present but empty replaces the default with an empty name.
  if (const pugi::xml_node city = doc.child("cityname")) values.cityname = city.text().get();
  return values;
}

std::string CfgXmlBytes(const CfgValues& values) {
  pugi::xml_document doc;
  // Both elements stand at the top level without a common root, which is where ReadCfgXml looks
  // for them.
  doc.append_child("autosys").text().set(values.autosys != 0 ? "1" : "0");
  doc.append_child("cityname").text().set(values.cityname.c_str());
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

bool WriteCfgXml(const std::filesystem::path& file, const CfgValues& values) {
  return platform::WriteFileAtomically(file, CfgXmlBytes(values));
}

int ReadRetryCount(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!LoadBytes(doc, file)) return 0;
  const pugi::xml_node retry = doc.child("retry");
  return retry ? std::atoi(retry.text().get()) : 0;
}

bool IsLauncherFileDamaged(const std::filesystem::path& file, std::uintmax_t expectedSize) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return true;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // A file that vanishes after the first test sets ec and so counts as damaged.
  return ec || size != expectedSize;
}

bool IsUsableLauncher(const std::filesystem::path& file, std::uintmax_t expectedSize) {
  return !IsLauncherFileDamaged(file, expectedSize) && !platform::FileVersionText(file).empty();
}
