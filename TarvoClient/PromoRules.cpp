/*
 * Reads the promotion pictures into a list, filters their links and formats the time left. The
 * functions share no state.
 */
#include "PromoRules.h"

#include <pugixml.hpp>

#include <cstdio>
#include <set>

#include "platform/http/Url.h"

std::vector<BuyPicture> ReadBuyXml(const std::filesystem::path& file) {
  pugi::xml_document doc;
  // The file is GBK without a declaration that pugixml knows: its bytes are
  // taken as they are.
  if (!doc.load_file(file.c_str(), pugi::parse_default, pugi::encoding_utf8)) return {};
  pugi::xml_node node = doc.child("mod");
  std::vector<BuyPicture> pictures;
  std::set<std::string> keys;
  // The walk starts at "mod" itself and follows its siblings, so an absent "mod" gives an empty
  // list.
  for (; node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    BuyPicture picture{node.text().get(), node.attribute("link").value(), node.attribute("x").value(),
                       node.attribute("y").value(), node.attribute("dx").value()};
    // Key() builds a new string, so the set keeps its own copy when the picture is moved.
    if (keys.insert(picture.Key()).second) pictures.push_back(std::move(picture));
  }
  return pictures;
}

std::string PromoLink(const std::string& link) { return platform::SplitUrl(link) ? link : std::string(); }

std::string FormatCountdown(int seconds) {
  char text[64];
  // 93784 seconds give 1 day, 02 hours, 03 minutes and 04 seconds.
  std::snprintf(text, sizeof text, "剩余%d天%02d小时%02d分%02d杪", seconds / 86400, seconds / 3600 % 24,
                seconds / 60 % 60, seconds % 60);
  return text;
}
