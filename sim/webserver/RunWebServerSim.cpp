// Runs the simulated web site until SIGINT or SIGTERM.
// Usage: RunWebServerSim [notice-page.html [file...]]
// The notice page (GBK bytes) is served at "/notice/g/", each file under
// "/" + its name. Prints "port <n>" once it listens on 127.0.0.1.
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "platform/fs/AppFolder.h"
#include "sim/webserver/WebServerSim.h"

int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts
  try {
    sim::WebServerSim site;
    std::string bytes;
    if (argc > 1) {
      if (!platform::ReadWholeFile(argv[1], bytes)) throw std::runtime_error(std::string("cannot read ") + argv[1]);
      site.SetNoticePage(bytes);
    }
    for (int i = 2; i < argc; ++i) {
      if (!platform::ReadWholeFile(argv[i], bytes)) throw std::runtime_error(std::string("cannot read ") + argv[i]);
      site.AddFile("/" + std::filesystem::path(argv[i]).filename().string(), {bytes});
    }
    std::printf("port %u\n", static_cast<unsigned>(site.Port()));
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RunWebServerSim: %s\n", error.what());
    return 1;
  }
  return 0;
}
