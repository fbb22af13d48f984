// Runs the simulated update server until SIGINT or SIGTERM, offering the
// client program and the library of a folder as they are (with digests), so
// a launcher started from that folder finds nothing to update.
// Usage: RunUpdateServerSim <folder>
// Prints "port <n>" and "base <address>" once it listens on 127.0.0.1.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/fs/AppFolder.h"
#include "platform/version/VersionNote.h"
#include "sim/webserver/UpdateServerSim.h"
#include "sim/StopSignals.h"

namespace {

sim::UpdateOffer OfferOf(const std::filesystem::path& file) {
  sim::UpdateOffer offer;
  if (!platform::ReadWholeFile(file, offer.program)) throw std::runtime_error("cannot read " + file.string());
  offer.version = platform::FileVersionText(file);
  return offer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: RunUpdateServerSim <folder with TarvoClient and libHTTP.so>\n");
    return 2;
  }
  const sim::StopSignals stop;  // before any thread starts
  try {
    const std::filesystem::path folder = argv[1];
    sim::UpdateServerSim server;
    server.Offer(OfferOf(folder / "TarvoClient"), OfferOf(folder / "libHTTP.so"));
    std::printf("port %u\nbase %s\n", static_cast<unsigned>(server.Port()), server.BaseAddress().c_str());
    std::fflush(stdout);
    stop.Wait();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RunUpdateServerSim: %s\n", error.what());
    return 1;
  }
  return 0;
}
