#pragma once
// The demo's operator web site on a WebServerSim: a notice board of a few
// notices (GBK, in the table the client's notice reader takes) with a page
// for each notice, and a short page at every address of the site that the
// client opens (service, chat, message, help, download and login pages).
#include <string>
#include <vector>

#include "sim/webserver/WebServerSim.h"

namespace sim {

struct SimDemoNotice {
  std::string title;  // GBK
  std::string path;   // the notice's page on the site, from "/"
};

// The notices of the board, in the order it lists them.
const std::vector<SimDemoNotice>& SimDemoNotices();
// The paths of the site's other pages, from "/" (the lottery and chat
// addresses among them: "/lottery/", "/chat/1" ... "/chat/3").
const std::vector<std::string>& SimDemoPagePaths();

void AddSimDemoSite(WebServerSim& site);

}  // namespace sim
