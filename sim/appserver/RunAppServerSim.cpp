// Runs the simulated application server until SIGINT or SIGTERM.
// Usage: RunAppServerSim [operator-settings.xml [accounts.xml]]
// The accounts file (see SimAccountFile.h) gives the accounts that can log
// in; with it the lists of records, bill payments and points hold a few
// made-up entries. Prints "port <n>" once it listens on 127.0.0.1, then
// "bank port <n>" for the payment gate's page.
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/settings/OperatorSettings.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/appserver/SimAccountFile.h"
#include "sim/appserver/SimListRecords.h"
#include "sim/bank/BankSim.h"

int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts
  try {
    const auto settings = argc > 1 ? platform::OperatorSettings::Load(argv[1])
                                   : platform::OperatorSettings::LoadFromApplicationFolder();
    sim::AppServerSim server(settings);
    sim::AccountServiceSim accounts(server);  // account and list requests
    if (argc > 2) {
      for (const sim::AppAccount& account : sim::LoadSimAccounts(argv[2])) accounts.AddAccount(account);
      // The demo's list pages have records to page through and export.
      accounts.SetList("CZOS", sim::SimCardTrades(30));
      accounts.SetList("XFOS", sim::SimCardTrades(5));
      accounts.SetList("SHJFOS", sim::SimPayLifeOrders(23));
      accounts.SetList("JFSE", sim::SimPointRecords(20));
      accounts.SetTotalPoint("210");
    }
    std::printf("port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    sim::BankSim bank(server, settings);  // the payment gate's page
    std::printf("bank port %u\n", static_cast<unsigned>(bank.Port()));
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RunAppServerSim: %s\n", error.what());
    return 1;
  }
  return 0;
}
