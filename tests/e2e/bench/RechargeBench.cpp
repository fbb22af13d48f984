// The recharge as the client runs it, through libHTTP.so in its own process
// against the simulated peers (the terminal behind a private pcscd, in a
// user namespace of its own when not run as root), next to its floor
// measured in the same run.
//
// Per round: the wall time of the library's members (the customer's payment
// on the bank page is the browser's, not timed), and right after it the
// floor of the same round, its steps replayed barely in the round's own
// order: the round's terminal commands with a bare PC/SC client over the
// same pcscd and virtual card (per connect sequence one context, reader
// list, connect and status), bare exchanges with the same simulated servers
// (over as many front-end connections), the durable writes of the result
// record, and the driver's round trip for a member that does no I/O once
// per member called; plus the work the simulated peers did answering the
// round's real requests beyond what the bare ones cost them (measured inside
// them).
// Counters: wall, floor and its parts (ms, medians; echo_ms is the same
// number of exchanges with a bare echo peer, for comparison), the ratio
// wall/floor (median, min, max over the rounds), each member's time next to
// the floor of the steps it made, the library process's CPU time, and the
// exchange and write counts next to the ones the protocol prescribes.
// Beside the floor, what the library's design adds to it by necessity,
// measured right after it: the hand-over of each terminal command to the
// reader device's worker thread (handover_ms) and the freeing of the
// result records that a newer one replaced or that were removed once sent
// (record_frees_ms); design_ratio is the wall time over the floor plus
// both.
//
// BM_TerminalCommand compares one terminal command through the reader device
// (in this process) with the bare SCardTransmit.
//
//   RechargeBench [--benchmark_repetitions=N ...]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "E2eWorld.h"
#include "sim/bank/BankCustomer.h"
#include "terminal/ReaderComm.h"

namespace {

using bench::Seconds;
using Clock = std::chrono::steady_clock;

struct Traffic {
  std::size_t terminal = 0;
  std::size_t frontEnd = 0;
  std::size_t appServer = 0;
};

Traffic Count(const e2e::E2eWorld& world) {
  return {world.terminal->Commands().size(), world.frontEnd.Requests().size(), world.appServer->Requests().size()};
}

// What the simulated terminal, card and servers spent working out their
// answers: their own work, not the library's.
std::chrono::nanoseconds PeerAnswerTime(const e2e::E2eWorld& world) {
  return world.terminal->AnswerTime() + world.frontEnd.AnswerTime() + world.appServer->AnswerTime();
}

double Ms(Seconds s) { return s.count() * 1000.0; }

// The CPU time a process has used so far, all its threads (ended ones too).
Seconds CpuTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return Seconds(0);
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  return Seconds(ticks / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// One step of a round as the peers saw it, in the order they saw it: a
// member called, a terminal command, a front-end message (on its
// connection), an application-server request, a durable write of the
// result record.
struct Step {
  enum class Kind { Call, Terminal, FrontEnd, AppServer, Write };
  Clock::time_point at;
  Kind kind;
  std::string what;  // the command in hex, the front-end's message number
  int connection = 0;
};

// One round of a flow: the members it called, timed, and what went over the
// wire meanwhile.
class Round {
 public:
  explicit Round(e2e::E2eWorld& world)
      : world_(world), start_(Count(world)), peerWork_(-PeerAnswerTime(world)),
        libraryCpu_(-CpuTime(world.library->Pid())) {}

  // Runs a member, timing it; false (and the benchmark skipped) when it threw.
  bool Call(benchmark::State& state, const std::string& member, const std::vector<std::string>& arguments = {},
            std::string* value = nullptr) {
    const auto begin = Clock::now();
    steps_.push_back({begin, Step::Kind::Call, member});
    const e2e::LibraryReply reply = world_.Call(member, arguments);
    const Seconds took = Clock::now() - begin;
    wall_ += took;
    members_.emplace_back(member, took);
    if (!reply.ok) {
      state.SkipWithError(reply.Outcome().c_str());
      return false;
    }
    if (value != nullptr) *value = reply.Value();
    return true;
  }

  void End() {
    libraryCpu_ += CpuTime(world_.library->Pid());
    end_ = Count(world_);
    peerWork_ += PeerAnswerTime(world_);
    const auto commands = world_.terminal->Commands();
    const auto times = world_.terminal->CommandTimes();
    for (std::size_t i = start_.terminal; i < end_.terminal; ++i) {
      commands_.push_back(commands[i]);
      steps_.push_back({times[i], Step::Kind::Terminal, commands[i]});
    }
    const auto messages = world_.frontEnd.Requests();
    for (std::size_t i = start_.frontEnd; i < end_.frontEnd; ++i)
      steps_.push_back({messages[i].received, Step::Kind::FrontEnd, messages[i].messageNo, messages[i].connection});
    const auto requests = world_.appServer->Requests();
    for (std::size_t i = start_.appServer; i < end_.appServer; ++i)
      steps_.push_back({requests[i].received, Step::Kind::AppServer, requests[i].Path()});
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
  }

  // Puts a durable write of the result record right after each step for
  // which `after` holds, or right before each for which `before` holds.
  void PlaceWrites(const std::function<bool(const Step&)>& after, const std::function<bool(const Step&)>& before) {
    std::vector<Step> placed;
    for (const Step& step : steps_) {
      if (before(step)) placed.push_back({step.at, Step::Kind::Write, "RESULT"});
      placed.push_back(step);
      if (after(step)) placed.push_back({step.at, Step::Kind::Write, "RESULT"});
    }
    steps_ = std::move(placed);
  }

  Seconds Wall() const { return wall_; }
  Seconds PeerWork() const { return peerWork_; }
  Seconds LibraryCpu() const { return libraryCpu_; }
  // Each member called, with its time.
  const std::vector<std::pair<std::string, Seconds>>& Members() const { return members_; }
  const std::vector<std::string>& Commands() const { return commands_; }
  const std::vector<Step>& Steps() const { return steps_; }
  std::size_t FrontEnd() const { return end_.frontEnd - start_.frontEnd; }
  std::size_t AppServer() const { return end_.appServer - start_.appServer; }
  std::size_t Writes() const {
    return std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.kind == Step::Kind::Write; });
  }

 private:
  e2e::E2eWorld& world_;
  Traffic start_;
  Traffic end_;
  std::chrono::nanoseconds peerWork_;
  Seconds libraryCpu_;
  Seconds wall_{0};
  std::vector<std::pair<std::string, Seconds>> members_;
  std::vector<std::string> commands_;
  std::vector<Step> steps_;
};

// The floor of rounds and the spread of their ratios.
class FloorMeter {
 public:
  explicit FloorMeter(e2e::E2eWorld& world) : world_(world), pcsc_(e2e::E2eWorld::kReaderSlot) {}

  // Measures the floor of `round` now and books the round. The floor replays
  // the round's steps barely and in the round's own order, so its peers rest
  // between their turns as they did in the round: the driver's round trip
  // for a member that does no I/O per member, the terminal commands over a
  // bare PC/SC connection (made again at each connect sequence), bare
  // exchanges with the same servers over as many front-end connections,
  // the durable writes of the result record.
  void Book(const Round& round) {
    const auto bareWork = PeerAnswerTime(world_);
    bench::BareFrontEnd frontEnd(world_.frontEnd.Port());
    int connection = 0;
    Seconds terminal{0}, servers{0}, writes{0}, calls{0};
    std::map<std::string, Seconds> byMember;
    std::string member;
    for (const Step& step : round.Steps()) {
      const auto begin = Clock::now();
      if (step.kind == Step::Kind::Call) member = step.what;
      switch (step.kind) {
        case Step::Kind::Call:
          world_.Call("GetResult");
          calls += Clock::now() - begin;
          break;
        case Step::Kind::Terminal:
          // Each connect sequence opens the terminal and begins with its
          // identification.
          if (pcsc_.Connected() && step.what == "FF00000014") pcsc_.Disconnect();
          if (!pcsc_.Connected()) pcsc_.Connect();
          pcsc_.Send(step.what);
          terminal += Clock::now() - begin;
          break;
        case Step::Kind::FrontEnd:
          if (step.connection != connection) frontEnd.Connect();
          connection = step.connection;
          frontEnd.Exchange();
          servers += Clock::now() - begin;
          break;
        case Step::Kind::AppServer:
          servers += bench::HttpExchanges(world_.appServer->Port(), 1);
          break;
        case Step::Kind::Write:
          writes += bench::DurableWrites(world_.folder.Path(), 1, kRecordBytes);
          break;
      }
      byMember[member] += Clock::now() - begin;
    }
    for (const auto& [name, took] : byMember) memberFloors_[name].push_back(Ms(took));
    const auto begin = Clock::now();
    if (pcsc_.Connected()) pcsc_.Disconnect();
    terminal += Clock::now() - begin;
    frontEnd.Close();
    // The peers answer the bare requests with less work than the round's
    // real ones (a replayed load fails its MAC check early): the floor
    // counts the work the round's requests made them do.
    const Seconds peerWork = round.PeerWork() - Seconds(PeerAnswerTime(world_) - bareWork);
    const Seconds echo = peer_.Exchange(round.FrontEnd() + round.AppServer());
    const Seconds floor = terminal + servers + peerWork + writes + calls;
    // Each record written but the last is replaced by the next; the last is
    // removed once sent.
    const Seconds handOver = bench::HandOverCost(e2e::E2eWorld::kReaderSlot, round.Commands());
    const Seconds frees = bench::RecordFrees(world_.folder.Path(), round.Writes(), kRecordBytes);
    handOver_.push_back(Ms(handOver));
    frees_.push_back(Ms(frees));
    designRatio_.push_back(round.Wall() / (floor + handOver + frees));
    wall_.push_back(Ms(round.Wall()));
    floor_.push_back(Ms(floor));
    ratio_.push_back(round.Wall() / floor);
    terminal_.push_back(Ms(terminal));
    servers_.push_back(Ms(servers));
    peerWork_.push_back(Ms(peerWork));
    echo_.push_back(Ms(echo));
    writes_ms_.push_back(Ms(writes));
    calls_.push_back(Ms(calls));
    libraryCpu_ += round.LibraryCpu();
    for (const auto& [member, took] : round.Members()) members_[member].push_back(Ms(took));
    terminalCommands_ += round.Commands().size();
    frontEnd_ += round.FrontEnd();
    appServer_ += round.AppServer();
    resultWrites_ += round.Writes();
  }

  void Report(benchmark::State& state, const Traffic& prescribed, std::size_t prescribedWrites = 0) const {
    const double rounds = std::max<double>(1, static_cast<double>(wall_.size()));
    const bench::Spread ratio = bench::SpreadOf(ratio_);
    state.counters["wall_ms"] = bench::SpreadOf(wall_).median;
    // The library's own CPU time (its process's during the rounds, so not the
    // driver's calls of the floor), per round.
    state.counters["library_cpu_ms"] = Ms(libraryCpu_) / rounds;
    state.counters["floor_ms"] = bench::SpreadOf(floor_).median;
    state.counters["ratio"] = ratio.median;
    state.counters["ratio_min"] = ratio.min;
    state.counters["ratio_max"] = ratio.max;
    state.counters["floor_pcsc_ms"] = bench::SpreadOf(terminal_).median;
    state.counters["floor_servers_ms"] = bench::SpreadOf(servers_).median;
    state.counters["floor_peer_work_ms"] = bench::SpreadOf(peerWork_).median;
    state.counters["echo_ms"] = bench::SpreadOf(echo_).median;
    state.counters["floor_fsync_ms"] = bench::SpreadOf(writes_ms_).median;
    state.counters["floor_calls_ms"] = bench::SpreadOf(calls_).median;
    state.counters["handover_ms"] = bench::SpreadOf(handOver_).median;
    state.counters["record_frees_ms"] = bench::SpreadOf(frees_).median;
    state.counters["design_ratio"] = bench::SpreadOf(designRatio_).median;
    for (const auto& [member, times] : members_) state.counters[member + "_ms"] = bench::SpreadOf(times).median;
    for (const auto& [member, times] : memberFloors_)
      state.counters[member + "_floor_ms"] = bench::SpreadOf(times).median;
    state.counters["terminal"] = static_cast<double>(terminalCommands_) / rounds;
    state.counters["terminal_prescribed"] = static_cast<double>(prescribed.terminal);
    state.counters["frontend"] = static_cast<double>(frontEnd_) / rounds;
    state.counters["frontend_prescribed"] = static_cast<double>(prescribed.frontEnd);
    state.counters["appserver"] = static_cast<double>(appServer_) / rounds;
    state.counters["appserver_prescribed"] = static_cast<double>(prescribed.appServer);
    state.counters["floor_writes"] = static_cast<double>(resultWrites_) / rounds;
    state.counters["result_writes_prescribed"] = static_cast<double>(prescribedWrites);
  }

 private:
  // About the size of an enciphered load-result record.
  static constexpr std::size_t kRecordBytes = 512;

  e2e::E2eWorld& world_;
  bench::BarePcsc pcsc_;
  bench::LoopbackPeer peer_;
  Seconds libraryCpu_{0};
  std::vector<double> wall_, floor_, ratio_, terminal_, servers_, peerWork_, echo_, writes_ms_, calls_;
  std::vector<double> handOver_, frees_, designRatio_;
  std::map<std::string, std::vector<double>> members_;
  // The floor of the steps each member made, in the order of the round.
  std::map<std::string, std::vector<double>> memberFloors_;
  std::size_t terminalCommands_ = 0;
  std::size_t frontEnd_ = 0;
  std::size_t appServer_ = 0;
  std::size_t resultWrites_ = 0;
};

std::unique_ptr<e2e::E2eWorld> StartWorld(benchmark::State& state, bool library = true) {
  auto world = std::make_unique<e2e::E2eWorld>();
  bool skip = false;
  if (const std::string why = world->StartTerminal(skip); !why.empty()) {
    state.SkipWithError(why.c_str());
    return nullptr;
  }
  if (library) world->StartLibrary();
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
  FloorMeter meter(*world);
  for (auto _ : state) {
    Round round(*world);
    std::string url;
    if (!round.Call(state, "GetPosID")) return;
    if (!round.Call(state, "Jump2Bank", {}, &url)) return;
    sim::BankCustomer::Pay(url);
    if (!round.Call(state, "queryBillStates")) return;
    round.End();
    state.SetIterationTime(round.Wall().count());
    meter.Book(round);
  }
  // Connect sequence of four commands; one bill-state query.
  meter.Report(state, {4, 0, 1});
}
BENCHMARK(BM_PaymentRound)->Unit(benchmark::kMillisecond)->UseManualTime();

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
// The result record: the provisional one after the amount check (1307), the
// one the credit saves right after the card write, and the final one after
// the balance and card number are read back, before it is sent (1311).
constexpr std::size_t kResultWrites = 3;

bool SavedAfter(const Step& step) {
  return (step.kind == Step::Kind::FrontEnd && step.what == "1307") ||
         (step.kind == Step::Kind::Terminal && step.what.starts_with("BCB6000010805200"));  // CREDIT FOR LOAD
}

bool SavedBefore(const Step& step) { return step.kind == Step::Kind::FrontEnd && step.what == "1311"; }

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

  FloorMeter meter(*world);
  for (auto _ : state) {
    Round round(*world);
    std::string url;
    if (!round.Call(state, "ReadCardInfo", {"4", "50"})) return;
    if (!round.Call(state, "ReloadDebit_Before", {"4", "50"})) return;
    if (!round.Call(state, "Jump2Bank", {}, &url)) return;
    sim::BankCustomer::Pay(url);
    if (!round.Call(state, "queryBillStates")) return;
    if (!round.Call(state, "ReloadDebit_After", {"4", "50"})) return;
    round.End();
    round.PlaceWrites(SavedAfter, SavedBefore);
    state.SetIterationTime(round.Wall().count());
    meter.Book(round);
  }
  meter.Report(state, {kReadCommands + kPrepareCommands + kLoadCommands, kFrontEndExchanges, kAppServerExchanges},
               kResultWrites);
}
BENCHMARK(BM_CpuRecharge)->Unit(benchmark::kMillisecond)->UseManualTime();

// One terminal command (the identification) through the reader device of
// the library, and the same command with a bare SCardTransmit: the cost of
// the device worker's hand-over and of the reply handling.
void BM_TerminalCommand(benchmark::State& state) {
  auto world = StartWorld(state, false);
  if (!world) return;
  constexpr int kCommands = 50;
  const std::vector<std::string> commands(kCommands, "FF00000014");
  bench::BarePcsc bare(e2e::E2eWorld::kReaderSlot);
  std::vector<double> device, direct, ratio;
  for (auto _ : state) {
    ReaderComm reader;
    if (!reader.Open(e2e::E2eWorld::kReaderSlot)) {
      state.SkipWithError("the reader device does not open the terminal");
      return;
    }
    std::string reply;
    const auto begin = Clock::now();
    for (int i = 0; i < kCommands; ++i) {
      if (!reader.Transmit(commands[i], reply)) {
        state.SkipWithError("a command failed");
        return;
      }
    }
    const Seconds took = Clock::now() - begin;
    reader.Close();
    state.SetIterationTime(took.count());
    // The bare loop's own connect is left out, as the device's is.
    Seconds bareTook{0};
    bare.Run(commands, 1, &bareTook);
    device.push_back(Ms(took) * 1000 / kCommands);
    direct.push_back(Ms(bareTook) * 1000 / kCommands);
    ratio.push_back(took / bareTook);
  }
  state.counters["device_us"] = bench::SpreadOf(device).median;
  state.counters["bare_us"] = bench::SpreadOf(direct).median;
  const bench::Spread spread = bench::SpreadOf(ratio);
  state.counters["ratio"] = spread.median;
  state.counters["ratio_min"] = spread.min;
  state.counters["ratio_max"] = spread.max;
}
BENCHMARK(BM_TerminalCommand)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
