// The recharge as the client runs it, through libHTTP.so in its own process
// against the simulated peers (the terminal behind a private pcscd; needs
// root). Per round it reports the wall time and what went over the wire:
// terminal commands, card front-end exchanges and application-server
// exchanges, each next to the count the protocol asks for, so a round trip
// the library adds shows at once.
//
//   RechargeBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "E2eWorld.h"
#include "sim/bank/BankCustomer.h"

namespace {

struct Traffic {
  std::size_t terminal = 0;
  std::size_t frontEnd = 0;
  std::size_t appServer = 0;
};

Traffic Count(const e2e::E2eWorld& world) {
  return {world.terminal->Commands().size(), world.frontEnd.Requests().size(), world.appServer->Requests().size()};
}

void Report(benchmark::State& state, const Traffic& before, const Traffic& after, const Traffic& prescribed) {
  const double rounds = static_cast<double>(state.iterations());
  state.counters["terminal"] = static_cast<double>(after.terminal - before.terminal) / rounds;
  state.counters["terminal_prescribed"] = static_cast<double>(prescribed.terminal);
  state.counters["frontend"] = static_cast<double>(after.frontEnd - before.frontEnd) / rounds;
  state.counters["frontend_prescribed"] = static_cast<double>(prescribed.frontEnd);
  state.counters["appserver"] = static_cast<double>(after.appServer - before.appServer) / rounds;
  state.counters["appserver_prescribed"] = static_cast<double>(prescribed.appServer);
}

std::unique_ptr<e2e::E2eWorld> StartWorld(benchmark::State& state) {
  auto world = std::make_unique<e2e::E2eWorld>();
  bool skip = false;
  if (const std::string why = world->StartTerminal(skip); !why.empty()) {
    state.SkipWithError(why.c_str());
    return nullptr;
  }
  world->StartLibrary();
  return world;
}

bool Returned(benchmark::State& state, const e2e::LibraryReply& reply) {
  if (reply.ok) return true;
  state.SkipWithError(reply.Outcome().c_str());
  return false;
}

// The payment part of a recharge: the terminal's id (connect sequence),
// the payment-gate address, the payment on the bank page, the bill state.
void BM_PaymentRound(benchmark::State& state) {
  auto world = StartWorld(state);
  if (!world) return;
  if (!Returned(state, world->Call("ChangeCity", {"青岛"}))) return;
  const Traffic before = Count(*world);
  for (auto _ : state) {
    if (!Returned(state, world->Call("GetPosID"))) return;
    const e2e::LibraryReply url = world->Call("Jump2Bank");
    if (!Returned(state, url)) return;
    sim::BankCustomer::Pay(url.Value());
    if (!Returned(state, world->Call("queryBillStates"))) return;
  }
  // Connect sequence of four commands; one bill-state query.
  Report(state, before, Count(*world), {4, 0, 1});
}
BENCHMARK(BM_PaymentRound)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one whole CPU recharge asks for (a Nanchang card, terminal type 4),
// worked out from the card export algorithms and the steps they call.
// ReadCardInfo: the connect sequence (identification, terminal file, fixed
// record, data block), ClearDisplay (two lines), FindCard (C7, search,
// activation), the city's card number (SELECT 3F00, file 05, SELECT 3F01,
// file 15) and balance (SELECT 3F00, SELECT 3F01, GET BALANCE), then amount,
// balance and the success signal.
constexpr std::size_t kReadCommands = 4 + 2 + 3 + 4 + 3 + 3;
// ReloadDebit_Before: the city's initialise step (random, VERIFY of the
// 2-byte PIN, INITIALIZE FOR LOAD).
constexpr std::size_t kPrepareCommands = 3;
// ReloadDebit_After: CREDIT FOR LOAD, the balance after (3) and the card
// number after (4), then ClearBalance, ShowBalance, the success signal and
// the C7 of the release.
constexpr std::size_t kLoadCommands = 1 + 3 + 4 + 4;
// Card query, amount check, load, result (nothing pending before the query).
constexpr std::size_t kFrontEndExchanges = 4;
// The bill state.
constexpr std::size_t kAppServerExchanges = 1;

// A whole recharge as the client runs it on a CPU card: read, prepare, the
// payment-gate address, the payment on the bank page, the bill state, load.
void BM_CpuRecharge(benchmark::State& state) {
  auto world = StartWorld(state);
  if (!world) return;
  if (!world->frontEnd.SetPurseHost(true)) {
    state.SkipWithError("no card keys in the settings");
    return;
  }
  sim::CpuPurseCard::Setup setup;
  setup.keys = sim::CardKeys::FromSettings(world->settings);
  setup.balance = 1000;
  auto card = std::make_shared<sim::CpuPurseCard>(setup);
  std::string file05(160, '0');
  file05.replace(4, 4, "3300");
  file05.replace(16, 16, "26601001" "0001E240");
  card->SetBinary(0x05, sim::FromHex(file05));
  card->SetBinary(0x15, sim::FromHex(std::string(68, '7')));
  card->SetPin(0, sim::FromHex(world->settings.GetOr("CpuPin2Byte", "")));
  world->terminal->InsertCard(card);
  if (!Returned(state, world->Call("Login", {e2e::E2eWorld::kLoginName, e2e::E2eWorld::kPassword}))) return;
  if (!Returned(state, world->Call("ChangeCity", {"南昌"}))) return;

  const Traffic before = Count(*world);
  for (auto _ : state) {
    if (!Returned(state, world->Call("ReadCardInfo", {"4", "50"}))) return;
    if (!Returned(state, world->Call("ReloadDebit_Before", {"4", "50"}))) return;
    const e2e::LibraryReply url = world->Call("Jump2Bank");
    if (!Returned(state, url)) return;
    sim::BankCustomer::Pay(url.Value());
    if (!Returned(state, world->Call("queryBillStates"))) return;
    if (!Returned(state, world->Call("ReloadDebit_After", {"4", "50"}))) return;
  }
  Report(state, before, Count(*world),
         {kReadCommands + kPrepareCommands + kLoadCommands, kFrontEndExchanges, kAppServerExchanges});
}
BENCHMARK(BM_CpuRecharge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
