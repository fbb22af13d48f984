// Runs the simulated web site until SIGINT or SIGTERM.
// Usage: RunWebServerSim [--https ca.pem] [notice-page.html [file...]]
// The notice page (GBK bytes) is served at "/notice/g/", each file under
// "/" + its name. Without a notice page it serves the demo's site
// (SimDemoSite.h): a notice board and the pages the client opens. Prints
// "port <n>" once it listens on 127.0.0.1. With --https the site is served
// over https too, with a certificate of an authority made for this run whose
// certificate goes to ca.pem; it then prints "https port <n>" as well.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/fs/AppFolder.h"
#include "sim/httpserver/SimTlsIdentity.h"
#include "sim/webserver/SimDemoSite.h"
#include "sim/webserver/WebServerSim.h"
#include "sim/StopSignals.h"

int main(int argc, char** argv) {
  const sim::StopSignals stop;  // before any thread starts
  try {
    sim::WebServerSim site;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--https") {
      const sim::SimTlsIdentity identity = sim::SimTlsIdentity::Make();
      if (!identity.WriteCaFile(argv[2])) throw std::runtime_error(std::string("cannot write ") + argv[2]);
      site.ServeHttps(identity);
      first = 3;
    }
    std::string bytes;
    if (argc > first) {
      if (!platform::ReadWholeFile(argv[first], bytes)) {
        throw std::runtime_error(std::string("cannot read ") + argv[first]);
      }
      site.SetNoticePage(bytes);
    } else {
      sim::AddSimDemoSite(site);
    }
    for (int i = first + 1; i < argc; ++i) {
      if (!platform::ReadWholeFile(argv[i], bytes)) throw std::runtime_error(std::string("cannot read ") + argv[i]);
      site.AddFile("/" + std::filesystem::path(argv[i]).filename().string(), {bytes});
    }
    std::printf("port %u\n", static_cast<unsigned>(site.Port()));
    const std::string https = site.HttpsAddress();
    if (!https.empty()) std::printf("https port %s\n", https.substr(https.rfind(':') + 1).c_str());
    std::fflush(stdout);
    stop.Wait();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RunWebServerSim: %s\n", error.what());
    return 1;
  }
  return 0;
}
