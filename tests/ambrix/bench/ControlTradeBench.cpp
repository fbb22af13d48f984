// The card control's trades through its card manager against the simulated
// peers: the terminal behind a private pcscd (in a user namespace of its own
// when not run as root) and the card server on 127.0.0.1. Per round it reports the wall time and what went
// over the wire, terminal commands and card-server exchanges, each next to
// the count the control's procedures prescribe, so a round trip the control
// adds shows at once.
//
//   ControlTradeBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "Ambrix/CityManager.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/ControlSettings.h"
#include "Ambrix/PosTerminal.h"
#include "CardKeys.h"
#include "CardServerSim.h"
#include "ControlCityCards.h"
#include "PcscdInstance.h"
#include "SyntheticFirmware.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "platform/settings/OperatorSettings.h"
#include "support/FakeServiceControl.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;

const std::string kFriendlyName = "Tarvo THK20F07AC USB CCID";

// What the procedures prescribe for a Ningbo CPU card on a type "4" terminal,
// which is closed after every page call:
// - the connect sequence: identification, terminal file, fixed record (3);
// - detection: card reset, search, activation (3);
// - the city's CPU read: SELECT 3F00, file 05, SELECT 3F01, file 15, and the
//   balance: SELECT 3F00, SELECT 3F01, GET BALANCE (7);
// - the end of the call: the success signal and the card reset (2).
constexpr std::size_t kCallCommands = 3 + 3 + 7 + 2;
// Card information: the display cleared and the balance shown (2 + 2); one
// transaction request.
constexpr std::size_t kInfoCommands = kCallCommands + 2 + 2;
constexpr std::size_t kInfoExchanges = 1;
// Load: the amount shown (2), the server's initialise list (SELECT 3F01,
// INITIALIZE FOR LOAD), the credit command and the balance after (1 + 3),
// the balance after shown (2); transaction request, load request, credit,
// and the result delivered at once.
constexpr std::size_t kLoadCommands = kCallCommands + 2 + 2 + 4 + 2;
constexpr std::size_t kLoadExchanges = 4;

struct Traffic {
  std::size_t terminal = 0;
  std::size_t cardServer = 0;
};

class Peers {
 public:
  // Why the peers cannot run; "" when they run.
  std::string Start() {
    if (std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) return why;
    service_.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service_);
    settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
    server_ = std::make_unique<cardserver_sim::CardServerSim>(settings_);
    if (!server_->Start()) return "the card server does not listen";
    sim::AppendOperatorSettings(folder_ / "operator.xml",
                                "<AmbrixServerPort>" + std::to_string(server_->Port()) +
                                    "</AmbrixServerPort><AmbrixResultFolder>" + (folder_ / "state").string() +
                                    "</AmbrixResultFolder>");
    settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
    ambrix::LoadControlSettings(settings_);
    ambrix::ResetControlGlobals(ambrix::CurrentSettings());
    pcscd_ = std::make_unique<sim::PcscdInstance>(kFriendlyName);
    std::string error;
    if (!pcscd_->Start(15s, error)) return error;
    card_ = std::make_unique<sim::VpcdCard>(terminal_, pcscd_->Port(0));
    if (!card_->Start(10s)) return "the virtual card does not reach vpcd";
    if (!pcscd_->WaitForCard(kFriendlyName + " 00 00", true, 10s)) return "pcscd sees no card";
    pos_ = std::make_unique<ambrix::PosTerminal>();
    ambrix::InstallPosTerminal(pos_.get());
    manager_ = std::make_unique<ambrix::CityManager>();
    manager_->WaitForResendThread(10s);
    return {};
  }

  ~Peers() {
    manager_.reset();
    ambrix::InstallPosTerminal(nullptr);
    pos_.reset();
    if (card_) card_->Stop();
    terminal_->Shutdown();
    pcscd_.reset();
    if (server_) server_->Stop();
    platform::service::InstallServiceControl(nullptr);
  }

  Traffic Count() const { return {terminal_->Commands().size(), server_->Requests().size()}; }
  sim::TerminalSim& Terminal() { return *terminal_; }
  ambrix::CityManager& Manager() { return *manager_; }
  sim::CardKeys Keys() const { return sim::CardKeys::FromSettings(settings_); }

 private:
  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_;
  testing_support::FakeServiceControl service_;
  std::unique_ptr<cardserver_sim::CardServerSim> server_;
  std::shared_ptr<sim::TerminalSim> terminal_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> card_;
  std::unique_ptr<ambrix::PosTerminal> pos_;
  std::unique_ptr<ambrix::CityManager> manager_;
};

void Report(benchmark::State& state, const Traffic& before, const Traffic& after, std::size_t commands,
            std::size_t exchanges) {
  const double rounds = static_cast<double>(state.iterations());
  state.counters["terminal"] = static_cast<double>(after.terminal - before.terminal) / rounds;
  state.counters["terminal_prescribed"] = static_cast<double>(commands);
  state.counters["cardserver"] = static_cast<double>(after.cardServer - before.cardServer) / rounds;
  state.counters["cardserver_prescribed"] = static_cast<double>(exchanges);
}

void BM_CpuCardInformation(benchmark::State& state) {
  Peers peers;
  if (const std::string why = peers.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  peers.Terminal().InsertCard(sim::MakeControlCpuCard("1574", peers.Keys(), 1000));
  const Traffic before = peers.Count();
  for (auto _ : state) {
    if (const int code = peers.Manager().CardInfo("1574"); code != 0) {
      state.SkipWithError(("card information: " + std::to_string(code)).c_str());
      return;
    }
  }
  Report(state, before, peers.Count(), kInfoCommands, kInfoExchanges);
}
BENCHMARK(BM_CpuCardInformation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuLoad(benchmark::State& state) {
  Peers peers;
  if (const std::string why = peers.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  peers.Terminal().InsertCard(sim::MakeControlCpuCard("1574", peers.Keys(), 1000));
  const ambrix::TradeArguments load{"00000100",   "20240301120000", "20240301000000000017", "41110100100000600000",
                                    "1",          "1574",           "0123456789abcdef0123456789ABCDEF"};
  const Traffic before = peers.Count();
  for (auto _ : state) {
    if (const int code = peers.Manager().Reload(load); code != 0) {
      state.SkipWithError(("load: " + std::to_string(code)).c_str());
      return;
    }
  }
  Report(state, before, peers.Count(), kLoadCommands, kLoadExchanges);
}
BENCHMARK(BM_CpuLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
