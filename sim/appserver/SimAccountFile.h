#pragma once
// Accounts for a demo of the simulated application server, from a file:
//
//   <accounts>
//     <account loginName="..." password="..." userid="..." username="..."
//              posid="..." nfcid="..." email="..." mobiltel="..." tel="..."
//              address="..." postcode="..." provinceid="..." cityid="..."/>
//   </accounts>
//
// The file is UTF-8; the texts come back as GBK, as the server keeps them.
#include <filesystem>
#include <vector>

#include "sim/appserver/AppServerSim.h"

namespace sim {

// Every <account> of the file; throws std::runtime_error when the file
// cannot be read or parsed.
std::vector<AppAccount> LoadSimAccounts(const std::filesystem::path& file);

}  // namespace sim
