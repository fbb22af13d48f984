// frontend-sim [--journal FILE] [operator.xml]: runs the simulated card
// front-end on 127.0.0.1 (with its e-purse host when the settings hold the
// card keys), its replies dated by the clock, prints its port, and serves
// until SIGINT or SIGTERM. With --journal it keeps its orders in FILE: each
// order it hands out for a load and each load that reaches a card (once,
// however often its result comes) is appended, where the simulated
// application server (RunAppServerSim --journal FILE) finds them, and a
// front-end started again on the same FILE goes on from what it holds.
#include <cstdio>
#include <iostream>
#include <string>

#include "FrontEndSim.h"
#include "platform/settings/OperatorSettings.h"
#include "sim/StopSignals.h"

int main(int argc, char** argv) {
  const sim::StopSignals stop;  // before any thread starts
  int first = 1;
  std::string journal;
  if (argc > 2 && std::string(argv[1]) == "--journal") {
    journal = argv[2];
    first = 3;
  }
  const std::string file = argc > first ? argv[first] : "operator.xml";
  const auto settings = platform::OperatorSettings::Load(file);
  if (!settings.Loaded()) {
    std::cerr << "frontend-sim: cannot read " << file << "\n";
    return 1;
  }
  frontend_sim::FrontEndSim frontEnd(settings);
  // Real e-purse values for the simulated cards, when the settings hold their keys.
  frontEnd.SetPurseHost(true);
  frontEnd.UseClock(true);
  if (!journal.empty()) frontEnd.KeepJournal(journal);
  if (!frontEnd.Start()) {
    std::cerr << "frontend-sim: cannot listen\n";
    return 1;
  }
  std::cout << frontEnd.Port() << std::endl;
  stop.Wait();
  frontEnd.Stop();
  return 0;
}
