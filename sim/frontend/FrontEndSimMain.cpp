// frontend-sim [operator.xml]: runs the simulated card front-end on
// 127.0.0.1, prints its port, and stops when standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "FrontEndSim.h"
#include "platform/settings/OperatorSettings.h"

int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : "operator.xml";
  const auto settings = platform::OperatorSettings::Load(file);
  if (!settings.Loaded()) {
    std::cerr << "frontend-sim: cannot read " << file << "\n";
    return 1;
  }
  frontend_sim::FrontEndSim sim(settings);
  if (!sim.Start()) {
    std::cerr << "frontend-sim: cannot listen\n";
    return 1;
  }
  std::cout << sim.Port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  sim.Stop();
  return 0;
}
