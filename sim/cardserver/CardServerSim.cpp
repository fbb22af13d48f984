/*
 * Runs the server on one accept thread and one worker thread per connection. A worker reads one
 * frame, parses it, lets the desk for its kind draft the answer, records the request and sends the
 * reply as the planned fault demands. Once started, the listener belongs to the accept thread, so
 * RefuseConnections and AcceptConnections only set the wanted state and wait for that thread to
 * follow. mutex_ guards the plans, records, counters and flags, and changed_ wakes those who wait
 * for them. Socket waits are cut into short slices so that Stop is noticed soon.
 */
#include "CardServerSim.h"

#include <atomic>
#include <stdexcept>

#include "CardKeys.h"
#include "CardServerReply.h"
#include "CpuTradeDesk.h"
#include "M1TradeDesk.h"
#include "ShenZhenDesk.h"
#include "platform/settings/OperatorSettings.h"

using platform::net::IoResult;
using platform::net::TcpSocket;
using namespace std::chrono_literals;

namespace cardserver_sim {

// Owned jointly by the worker's entry in workers_ and by the thread's own lambda, so it outlives
// whichever goes first.
struct CardServerSim::Connection {
  TcpSocket socket;
  std::atomic<bool> done{false};
};

namespace {

// The longest single wait on a socket before the stop flag is looked at again.
constexpr auto kSlice = 20ms;
// A reply for a request the server refuses before any desk saw it: long
// enough for every minimum length, without card data.
constexpr std::size_t kRefusalBody = 300;

std::string Constant(const platform::OperatorSettings& settings, const char* name) {
  const std::string value = settings.GetOr(name, "");
  if (value.size() != 8) throw std::invalid_argument(std::string("card server: ") + name + " must have 8 characters");
  return value;
}

// Empty text is no number either, which keeps std::stoul from throwing on what passes.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

CardServerSim::CardServerSim(const platform::OperatorSettings& settings)
    : requestConstant_(Constant(settings, "AmbrixRequestConstant")),
      replyConstant_(Constant(settings, "AmbrixReplyConstant")) {
  const sim::CardKeys keys = sim::CardKeys::FromSettings(settings);
  cpu_ = std::make_unique<CpuTradeDesk>(keys);
  m1_ = std::make_unique<M1TradeDesk>(keys);
  sz_ = std::make_unique<ShenZhenDesk>(keys);
}

CardServerSim::~CardServerSim() { Stop(); }

bool CardServerSim::Start() {
  if (!listener_.Listen(0)) return false;
  port_ = listener_.Port();
  std::lock_guard lock(mutex_);
  // Set before the thread starts, so that AcceptLoop finds the wanted and actual state equal and
  // does not listen a second time.
  listening_ = true;
  started_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

std::uint16_t CardServerSim::Port() const { return port_; }

// The order matters: the flag ends all waits, joining the accept thread ensures that no worker is
// added any more, and only then are the workers collected and joined. A second call, as from the
// destructor after an explicit Stop, finds nothing left to join.
void CardServerSim::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the mutex, because each worker needs it to finish.
  for (Worker& worker : workers) worker.thread.join();
  listener_.Close();
}

void CardServerSim::Plan(MessageKind kind, ReplyPlan plan, int times) {
  std::lock_guard lock(mutex_);
  // Plans queue up behind those already waiting for the kind; a count of 0 adds none.
  for (int i = 0; i < times; ++i) plans_[kind].push_back(plan);
}

void CardServerSim::SetScenario(const Scenario& scenario) {
  std::lock_guard lock(mutex_);
  scenario_ = scenario;
}

Scenario CardServerSim::GetScenario() const {
  std::lock_guard lock(mutex_);
  return scenario_;
}

void CardServerSim::RefuseConnections() {
  std::unique_lock lock(mutex_);
  wantListening_ = false;
  changed_.notify_all();
  // Without a running accept thread nobody would change listening_, so a call before Start or
  // after Stop returns at once.
  changed_.wait(lock, [&] { return !listening_ || stopping_ || !started_; });
}

bool CardServerSim::AcceptConnections() {
  std::unique_lock lock(mutex_);
  wantListening_ = true;
  // Cleared so that an earlier failure does not end the wait below before the new attempt is made.
  relistenFailed_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return listening_ || relistenFailed_ || stopping_ || !started_; });
  return listening_;
}

void CardServerSim::ReleaseStalls() {
  {
    std::lock_guard lock(mutex_);
    // A counter rather than a flag: a request that noted generation 3 goes on at 4, while one that
    // comes later notes 4 and stalls until the next release.
    ++stallGeneration_;
  }
  changed_.notify_all();
}

std::vector<CardServerRequest> CardServerSim::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool CardServerSim::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts what requests_ holds now, so ClearRequests starts the count again.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void CardServerSim::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<PurseCheck> CardServerSim::PurseChecks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

int CardServerSim::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

int CardServerSim::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return openConnections_;
}

bool CardServerSim::WaitForNoOpenConnection(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return openConnections_ == 0; });
}

ReplyPlan CardServerSim::NextPlan(MessageKind kind) {
  std::lock_guard lock(mutex_);
  auto& queue = plans_[kind];
  // With no plan left, the default applies: kOk and no fault.
  if (queue.empty()) return {};
  ReplyPlan plan = queue.front();
  queue.pop_front();
  return plan;
}

bool CardServerSim::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void CardServerSim::WaitWhileStalled(int generation) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || stallGeneration_ != generation; });
}

void CardServerSim::AcceptLoop() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_) return;
      // Refusing and accepting again happen here, on the listener's own thread.
      if (wantListening_ != listening_) {
        if (!wantListening_) {
          listener_.Close();
          listening_ = false;
        } else if (listener_.Listen(port_)) {
          listening_ = true;
        } else {
          // The wish is withdrawn as well, so the loop does not try the port again every round;
          // AcceptConnections sees the flag and returns false.
          relistenFailed_ = true;
          wantListening_ = false;
        }
        changed_.notify_all();
      }
      if (!listening_) {
        // The wait gives up the mutex, so a call to AcceptConnections or Stop can get in and wake
        // it.
        changed_.wait_for(lock, kSlice);
        continue;
      }
    }
    ReapFinished();
    auto connection = std::make_shared<Connection>();
    // Accept waits for one slice at most, which bounds how long a stop or a refusal goes
    // unnoticed.
    const IoResult result = listener_.Accept(connection->socket, kSlice);
    if (result != IoResult::Done) continue;
    // Held until the worker is in the list. The thread needs the same mutex to sign off, so it
    // cannot lower openConnections_ before it was raised or be done before it is listed.
    std::lock_guard lock(mutex_);
    ++connections_;
    ++openConnections_;
    changed_.notify_all();
    workers_.push_back({std::thread([this, connection] { Serve(*connection); }), connection});
  }
}

void CardServerSim::ReapFinished() {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->connection->done) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after the lock is released, so that other threads need not wait for it.
  for (Worker& worker : finished) worker.thread.join();
}

bool CardServerSim::ReadFrame(Connection& connection, std::string& raw, std::string& problem) {
  // The count is the total wanted in raw, not the size of the next piece: for a frame starting
  // "0300", the first call gets 4 characters and the second the remaining 296.
  const auto read = [&](std::size_t count) {
    while (raw.size() < count) {
      if (Stopping()) return false;
      const IoResult result = connection.socket.ReceiveSome(raw, count - raw.size());
      if (result == IoResult::WouldBlock) connection.socket.WaitReadable(kSlice);
      else if (result != IoResult::Done) return false;
    }
    return true;
  };
  if (!read(4)) {
    problem = "the connection ended within the length field";
    return false;
  }
  // A length field that is no number frames nothing more: the four
  // characters go to the parser, which refuses them.
  if (!IsDecimal(raw)) return true;
  const std::size_t length = std::stoul(raw);
  // The length includes the 4 digits already read. A value below 4 reads nothing more and is left
  // to the parser, which reports the mismatch.
  if (!read(length)) {
    problem = "the connection ended after " + std::to_string(raw.size()) + " of " + std::to_string(length) +
              " characters";
    return false;
  }
  return true;
}

bool CardServerSim::Send(Connection& connection, const std::string& bytes) {
  std::string_view left(bytes);
  while (!left.empty()) {
    if (Stopping()) return false;
    std::size_t sent = 0;
    const IoResult result = connection.socket.SendSome(left, sent);
    // A send may take only part of the text; the rest stays in the view for the next round.
    if (result == IoResult::Done) left.remove_prefix(sent);
    else if (result == IoResult::WouldBlock) connection.socket.WaitWritable(kSlice);
    else return false;
  }
  return true;
}

void CardServerSim::Serve(Connection& connection) {
  // One message per connection; the server closes it in every case.
  struct Closed {
    CardServerSim& sim;
    Connection& connection;
    // Runs on every way out of Serve. The socket closes before the count drops, so when
    // WaitForNoOpenConnection returns true the counted connections are really closed.
    ~Closed() {
      connection.socket.Close();
      std::lock_guard lock(sim.mutex_);
      --sim.openConnections_;
      connection.done = true;
      sim.changed_.notify_all();
    }
  } closed{*this, connection};

  std::string raw;
  std::string problem;
  if (!ReadFrame(connection, raw, problem)) {
    // A peer that connects and leaves without sending anything is not recorded; one that sent part
    // of a frame is, with the problem, but gets no reply.
    if (raw.empty()) return;
    CardServerRequest request;
    request.raw = raw;
    request.problems.push_back(problem);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    changed_.notify_all();
    return;
  }
  CardServerRequest request = ParseCardServerRequest(raw, requestConstant_);
  int generation = 0;
  ReplyPlan plan;
  // Answered before any stall, so the request already shows in Requests while its reply is held
  // back.
  const std::string reply = Answer(request, generation, plan);
  switch (plan.fault) {
    case Fault::Stall:
      WaitWhileStalled(generation);
      break;
    case Fault::Hold:
      WaitWhileStalled(generation);
      // Stop ends the wait as well as a release does; only a release lets the reply out.
      if (!Stopping()) Send(connection, reply);
      break;
    case Fault::CutAndClose:
      Send(connection, reply.substr(0, reply.size() / 2));
      break;
    default:
      Send(connection, reply);
  }
  // Characters beyond the announced length would make the close a reset,
  // which may take the reply with it.
  std::string rest;
  while (connection.socket.ReceiveSome(rest, 4096) == IoResult::Done) rest.clear();
}

std::string CardServerSim::Answer(CardServerRequest& request, int& generation, ReplyPlan& plan) {
  // A malformed request whose kind was recognised still uses up a plan.
  if (request.kind != MessageKind::Unknown) plan = NextPlan(request.kind);
  // A copy, so SetScenario cannot change values halfway through an answer.
  const Scenario scenario = GetScenario();
  const std::string headerDateTime =
      request.Has("headerDateTime") ? request.Field("headerDateTime") : std::string(14, '0');
  const std::string dateTime = scenario.replyDateTime.value_or(headerDateTime);
  ReplyDraft draft;
  draft.code = plan.result;
  if (!request.Ok()) {
    // Only a message that is well-formed but wrongly signed is a signature refusal.
    const bool onlySignature = request.signatureChecked && !request.signatureOk && request.problems.size() == 1;
    draft.code = onlySignature ? kSignatureRefused : kFormatRefused;
  } else {
    switch (request.kind) {
      case MessageKind::M1Trade:
      case MessageKind::M1WriteBack:
        m1_->Answer(request, plan, scenario, dateTime, draft);
        break;
      case MessageKind::SzCardInfo:
      case MessageKind::SzLoad:
      case MessageKind::SzDebit:
        sz_->Answer(request, plan, scenario, dateTime, draft);
        break;
      case MessageKind::LoadResult:
      case MessageKind::DebitResult:
        // Both card families share the result messages; "02" marks those for the MIFARE Classic
        // desk, and the rest fall through to the CPU desk.
        if (request.Field("cardKind") == "02") {
          m1_->Result(request, plan, draft);
          break;
        }
        [[fallthrough]];
      default:
        cpu_->Answer(request, plan, scenario, draft);
    }
  }
  // Refused requests get here without a body, as no desk ran. With the filling the reply has 90 +
  // 300 = 390 characters, above the largest minimum of 259.
  if (draft.body.empty()) {
    draft.body.assign(kRefusalBody, '0');
    draft.cardDataLength = 0;
  }
  {
    std::lock_guard lock(mutex_);
    checks_.insert(checks_.end(), draft.checks.begin(), draft.checks.end());
    // Noted under the same lock that makes the request visible. A test that sees the request and
    // then calls ReleaseStalls is thus sure to release it, even if the worker has not begun to
    // wait.
    generation = stallGeneration_;
    requests_.push_back(request);
  }
  changed_.notify_all();
  ReplyFraming framing;
  framing.posid = request.Has("posid") ? request.Field("posid") : std::string(12, '0');
  framing.type = request.type.size() == 6 ? request.type : std::string(6, '0');
  framing.dateTime = dateTime;
  framing.replyConstant = replyConstant_;
  framing.minimum = MinimumReplyLength(request.kind);
  return FrameReply(framing, draft, plan.fault);
}

}  // namespace cardserver_sim
