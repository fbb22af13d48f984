// Runs the simulated application server until SIGINT or SIGTERM.
// Usage: RunAppServerSim [--journal FILE] [--state FILE] [operator-settings.xml [accounts.xml]]
// The accounts file (see SimAccountFile.h) gives the accounts that can log
// in; with it the server holds the demo's arrangement (SimDemoRun.h): a
// history of records for the first account, one unfinished paid order, and
// that account's terminal handed over to a new registration. With --journal
// the loads that the simulated front-end (frontend-sim --journal FILE)
// completed join the lists. With --state the run is kept in FILE (see
// AccountServiceSim::KeepState): taken back at the start, over the accounts
// and the arrangement, and written after each change; what was taken back,
// or why the run starts afresh, is told on stderr. Prints "port <n>" once
// it listens on 127.0.0.1, then "bank port <n>" for the payment gate's
// page, and "SMS to <mobile>: <code>" for each SMS code it hands out, as a
// gateway in test mode would.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/settings/OperatorSettings.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/appserver/SimAccountFile.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/bank/BankSim.h"
#include "sim/journal/SimLoadJournal.h"
#include "sim/StopSignals.h"

int main(int argc, char** argv) {
  const sim::StopSignals stop;  // before any thread starts
  try {
    int first = 1;
    std::string journal;
    std::string stateFile;
    for (; first + 1 < argc; first += 2) {
      const std::string option = argv[first];
      if (option == "--journal") journal = argv[first + 1];
      else if (option == "--state") stateFile = argv[first + 1];
      else break;
    }
    const auto settings = argc > first ? platform::OperatorSettings::Load(argv[first])
                                       : platform::OperatorSettings::LoadFromApplicationFolder();
    sim::AppServerSim server(settings);
    sim::AccountServiceSim accounts(server);  // account and list requests
    accounts.SetSmsSink([](const std::string& mobile, const std::string& code) {
      std::printf("SMS to %s: %s\n", mobile.c_str(), code.c_str());
      std::fflush(stdout);
    });
    if (!journal.empty()) accounts.FollowJournal(journal);
    if (argc > first + 1) {
      sim::ArrangeSimDemo(accounts, sim::LoadSimAccounts(argv[first + 1]), sim::SimLocalTime14().substr(0, 8));
    }
    if (!stateFile.empty()) {
      std::string note;
      accounts.KeepState(stateFile, note);
      std::fprintf(stderr, "RunAppServerSim: %s\n", note.c_str());
    }
    std::printf("port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    sim::BankSim bank(server, settings);  // the payment gate's page
    std::printf("bank port %u\n", static_cast<unsigned>(bank.Port()));
    std::fflush(stdout);
    stop.Wait();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RunAppServerSim: %s\n", error.what());
    return 1;
  }
  return 0;
}
