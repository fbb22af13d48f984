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

}  // namespace

BENCHMARK_MAIN();
