// RunCardServerSim [operator.xml]: runs the simulated card server of the
// browser card control on 127.0.0.1, prints its port, and serves until
// SIGINT or SIGTERM (so it keeps running in the background).
#include <iostream>
#include <stdexcept>
#include <string>

#include "CardServerSim.h"
#include "platform/settings/OperatorSettings.h"
#include "sim/StopSignals.h"

int main(int argc, char** argv) {
  const sim::StopSignals stop;  // before any thread starts
  const std::string file = argc > 1 ? argv[1] : "operator.xml";
  const auto settings = platform::OperatorSettings::Load(file);
  if (!settings.Loaded()) {
    std::cerr << "RunCardServerSim: cannot read " << file << "\n";
    return 1;
  }
  try {
    cardserver_sim::CardServerSim sim(settings);
    if (!sim.Start()) {
      std::cerr << "RunCardServerSim: cannot listen\n";
      return 1;
    }
    std::cout << sim.Port() << std::endl;
    stop.Wait();
    sim.Stop();
  } catch (const std::invalid_argument& e) {
    std::cerr << "RunCardServerSim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
