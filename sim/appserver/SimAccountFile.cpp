/*
 * Turns the accounts file into AppAccount values with pugixml, converting each attribute from
 * UTF-8 to GBK.
 */
#include "sim/appserver/SimAccountFile.h"

#include <pugixml.hpp>

#include <stdexcept>

#include "platform/text/Gbk.h"

namespace sim {

std::vector<AppAccount> LoadSimAccounts(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) throw std::runtime_error("cannot read accounts from " + file.string());
  std::vector<AppAccount> accounts;
  // A file without an accounts root gives an empty list, not an error.
  for (const pugi::xml_node node : doc.child("accounts").children("account")) {
    const auto text = [&node](const char* name) { return platform::Utf8ToGbk(node.attribute(name).as_string()); };
    // Filled by position, so the order must match AppAccount's members. A missing attribute reads
    // as empty text.
    accounts.push_back({text("loginName"), text("password"), text("userid"), text("username"), text("posid"),
                        text("nfcid"), text("email"), text("mobiltel"), text("tel"), text("address"),
                        text("postcode"), text("provinceid"), text("cityid")});
  }
  return accounts;
}

}  // namespace sim
