/*
 * Runs a TCP server whose accept thread gives each connection a thread of its own, where requests
 * are read, checked, recorded and answered one after another. A reply takes its content from a
 * copied ReplyContent, its result and fault from a queue of planned replies, and its signature
 * from values echoed out of the request. Changing state sits under one mutex, and the waits for
 * requests, connections and releases share one condition variable, so a change that a waiter looks
 * for needs a notify. Hooks are copied under the mutex and called after it is released, so they
 * may call back in, except to Stop, which joins their thread.
 */
#include "FrontEndSim.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "SimSignature.h"
#include "platform/settings/OperatorSettings.h"

using platform::net::IoResult;
using platform::net::TcpSocket;
using namespace std::chrono_literals;

namespace frontend_sim {

struct FrontEndSim::Connection {
  TcpSocket socket;
  int number = 0;
};

namespace {

// The longest single wait on a socket, and so about how long a thread takes to see that it has to
// stop.
constexpr auto kSlice = 20ms;

std::string Len4(std::size_t length) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zu", length);
  return text;
}

std::string Pad(const std::string& value, std::size_t width) {
  return value.size() >= width ? value : value + std::string(width - value.size(), ' ');
}

// An amount field ("%08d") as plain decimal cents.
std::string Cents(const std::string& field) {
  // "00000150" gives "150"; a field of zeros only, or an empty one, has no such digit and gives
  // "0".
  const std::size_t digit = field.find_first_not_of('0');
  return digit == std::string::npos ? "0" : field.substr(digit);
}

std::string Trimmed(std::string value) {
  // For a value of blanks only the search gives npos, and npos + 1 wraps to 0, so the whole value
  // is erased.
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

// A value of the same width that differs in its first character.
std::string Altered(std::string value) {
  if (!value.empty()) value[0] = value[0] == 'X' ? 'Y' : 'X';
  return value;
}

}  // namespace

FrontEndSim::FrontEndSim(const platform::OperatorSettings& settings)
    : signKey1_(settings.GetOr("SignKey1Release", "")),
      signKey2_(settings.GetOr("SignKey2Release", "")),
      meroid_(settings.GetOr("MeroidRelease", "")) {
  try {
    // Set here and never replaced, which is why other members read the pointer without the lock.
    purseHost_ = std::make_unique<PurseHost>(sim::CardKeys::FromSettings(settings));
  } catch (const std::invalid_argument&) {
    // No card keys: the front-end hands out its content as it is.
  }
}

bool FrontEndSim::SetPurseHost(bool on) {
  std::lock_guard lock(mutex_);
  // Keeps the rule that purseOn_ is true only with a purse host present; Serve relies on it and
  // does not test the pointer.
  if (on && !purseHost_) return false;
  purseOn_ = on;
  return true;
}

std::vector<PurseCheck> FrontEndSim::PurseChecks() const {
  return purseHost_ ? purseHost_->Checks() : std::vector<PurseCheck>{};
}

FrontEndSim::~FrontEndSim() { Stop(); }

bool FrontEndSim::Start() {
  if (!listener_.Listen(0)) return false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

std::uint16_t FrontEndSim::Port() const { return listener_.Port(); }

// The accept thread is joined before servers_ is taken, so no connection thread can be added after
// the swap. The joins run without the lock, because the threads need it to see stopping_ and to
// count themselves out. A second call finds nothing left to join, so the destructor may follow an
// explicit Stop.
void FrontEndSim::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> servers;
  {
    std::lock_guard lock(mutex_);
    servers.swap(servers_);
  }
  for (std::thread& server : servers) server.join();
  listener_.Close();
}

void FrontEndSim::Plan(const std::string& messageNo, ReplyPlan plan, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) plans_[messageNo].push_back(plan);
}

void FrontEndSim::SetContent(const ReplyContent& content) {
  std::lock_guard lock(mutex_);
  content_ = content;
}

ReplyContent FrontEndSim::Content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

std::string FrontEndSim::LastOrderId() const {
  std::lock_guard lock(mutex_);
  return lastOrderId_;
}

std::vector<ReceivedRequest> FrontEndSim::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts the requests now held, so after ClearRequests the count begins at zero again. A count
// already reached returns true at once; a timeout returns false.
bool FrontEndSim::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FrontEndSim::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void FrontEndSim::ReleaseStalls() {
  {
    std::lock_guard lock(mutex_);
    ++stallGeneration_;
  }
  changed_.notify_all();
}

std::chrono::nanoseconds FrontEndSim::AnswerTime() const {
  std::lock_guard lock(mutex_);
  return answerTime_;
}

int FrontEndSim::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool FrontEndSim::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

int FrontEndSim::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return openConnections_;
}

bool FrontEndSim::WaitForNoOpenConnection(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return openConnections_ == 0; });
}

void FrontEndSim::SetReplyHook(ReplyHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void FrontEndSim::SetOrderCompletedHook(OrderCompletedHook hook) {
  std::lock_guard lock(mutex_);
  orderCompleted_ = std::move(hook);
}

void FrontEndSim::SetJournalHook(JournalHook hook) {
  std::lock_guard lock(mutex_);
  journal_ = std::move(hook);
}

void FrontEndSim::KeepJournal(const std::filesystem::path& file) {
  sim::SimLoadJournal journal(file);
  // One hold of the lock: no order is numbered or noted between taking the
  // file back and noting in it.
  std::lock_guard lock(mutex_);
  for (const sim::SimJournalEntry& entry : journal.ReadNew()) {
    if (entry.kind == sim::SimJournalEntry::Kind::Load) {
      // Puts back what NoteOrders had gathered before the restart, so a repeated result is not
      // noted twice and a completion of a loaded order is still refused.
      loaded_.insert(entry.orderId);
      if (!entry.completedOrder.empty()) loaded_.insert(entry.completedOrder);
    }
    // Ids go on after every id handed out, a completion's too.
    if (entry.orderId.size() == 20) {
      char* end = nullptr;
      // The counter starts after the 8 date characters: "20240229000000000012" gives 12, and the
      // next order gets 13. An id with anything but digits there is passed over, and a smaller
      // counter never moves orderCounter_ back.
      const long long counter = std::strtoll(entry.orderId.c_str() + 8, &end, 10);
      if (*end == '\0' && counter > orderCounter_) orderCounter_ = counter;
    }
  }
  journal_ = [journal](const sim::SimJournalEntry& entry) {
    if (!journal.Append(entry)) std::cerr << "frontend-sim: cannot note order " << entry.orderId << "\n";
  };
}

void FrontEndSim::UseClock(bool on) {
  std::lock_guard lock(mutex_);
  clock_ = on;
}

void FrontEndSim::GoDownAfter(const std::string& messageNo) {
  std::lock_guard lock(mutex_);
  downAfter_ = messageNo;
}

void FrontEndSim::ComeBack() {
  std::lock_guard lock(mutex_);
  down_ = false;
  // Also cancels a GoDownAfter whose request has not come yet.
  downAfter_.clear();
}

ReplyPlan FrontEndSim::TakePlan(const std::string& messageNo) {
  auto& queue = plans_[messageNo];
  // A message number without plans gets the default plan, result "000000" and no fault.
  if (queue.empty()) return {};
  ReplyPlan plan = queue.front();
  queue.pop_front();
  return plan;
}

bool FrontEndSim::WaitWhileStalled(int generation) {
  std::unique_lock lock(mutex_);
  // Comparing generations instead of testing a flag means a release cannot be missed: a request
  // that arrived at generation 3 returns at once if ReleaseStalls has already made it 4. False
  // means the server is stopping, and a held reply is then not sent.
  changed_.wait(lock, [&] { return stopping_ || stallGeneration_ != generation; });
  return !stopping_;
}

void FrontEndSim::AcceptLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    auto connection = std::make_shared<Connection>();
    const IoResult result = listener_.Accept(connection->socket, kSlice);
    if (result == IoResult::Failed) return;
    if (result != IoResult::Done) continue;
    std::lock_guard lock(mutex_);
    connection->number = ++connections_;
    ++openConnections_;
    changed_.notify_all();
    // Added under the same lock as the counts, so a waiter that sees the new connection counted
    // also finds its thread in servers_ once it gets the lock.
    servers_.emplace_back([this, connection] { Serve(connection); });
  }
}

void FrontEndSim::Serve(std::shared_ptr<Connection> connection) {
  TcpSocket& socket = connection->socket;
  // The connection closes when the client closes it, the front-end goes
  // down or stops.
  struct Closed {
    FrontEndSim& sim;
    TcpSocket& socket;
    ~Closed() {
      // Closed before the count falls, so when WaitForNoOpenConnection returns true the counted
      // sockets are really closed. The destructor takes the mutex, so Serve must not return while
      // holding it.
      socket.Close();
      std::lock_guard lock(sim.mutex_);
      --sim.openConnections_;
      sim.changed_.notify_all();
    }
  } closed{*this, socket};
  const auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stopping_ || down_;
  };
  // Exactly `count` bytes, or false when the peer closed or the server stops.
  const auto read = [&](std::size_t count, std::string& out) {
    // The count is the total size out must reach, bytes already in it included: with a 25-byte
    // head in raw, read(125, raw) adds 100.
    while (out.size() < count) {
      if (stopping()) return false;
      const IoResult result = socket.ReceiveSome(out, count - out.size());
      if (result == IoResult::WouldBlock) {
        socket.WaitReadable(kSlice);
      } else if (result != IoResult::Done) {
        return false;
      }
    }
    return true;
  };
  const auto send = [&](const std::string& bytes) {
    std::string_view left(bytes);
    while (!left.empty()) {
      if (stopping()) return false;
      std::size_t sent = 0;
      const IoResult result = socket.SendSome(left, sent);
      if (result == IoResult::Done) {
        left.remove_prefix(sent);
      } else if (result == IoResult::WouldBlock) {
        socket.WaitWritable(kSlice);
      } else {
        return false;
      }
    }
    return true;
  };

  for (;;) {
    std::string raw;
    if (stopping() || !read(25, raw)) return;
    std::size_t length = 0;
    bool numeric = true;
    // The last four head characters are the length of what follows: "0120" builds up 0, 1, 12,
    // 120. With a character that is no digit the sum means nothing and is not used.
    for (std::size_t i = 21; i < 25; ++i) {
      if (raw[i] < '0' || raw[i] > '9') numeric = false;
      length = length * 10 + static_cast<std::size_t>(raw[i] - '0');
    }
    if (numeric && !read(25 + length, raw)) return;
    // Taken once the request is complete, so AnswerTime leaves out the waiting for the client's
    // bytes.
    const auto answering = std::chrono::steady_clock::now();
    const auto answered = [&] {
      std::lock_guard lock(mutex_);
      answerTime_ += std::chrono::steady_clock::now() - answering;
    };
    ReceivedRequest request = ParseRequest(raw, signKey1_, meroid_);
    request.received = answering;
    request.connection = connection->number;
    bool purseOn;
    {
      std::lock_guard lock(mutex_);
      purseOn = purseOn_;
    }
    if (purseOn && request.Ok() && request.messageNo == "1311" && request.CpuCard()) purseHost_->Result(request);
    ReplyContent content;
    ReplyHook hook;
    {
      // Copies, so that the hook can run without the lock and call Plan, and so that a SetContent
      // made meanwhile touches later replies only.
      std::lock_guard lock(mutex_);
      content = content_;
      hook = hook_;
      if (clock_) {
        const std::string now = sim::SimLocalTime14();
        content.date = now.substr(0, 8);
        content.time = now.substr(8);
      }
    }
    // The hook may plan this request's own reply.
    if (hook && request.Ok()) hook(request, content);
    int generation;
    ReplyPlan plan;
    {
      // A release that follows the request's arrival ends its stall. The plan
      // is taken as the request is recorded: a test that saw the request may
      // send the next one at once, and that one must not take this plan.
      std::lock_guard lock(mutex_);
      generation = stallGeneration_;
      requests_.push_back(request);
      if (request.Ok()) plan = TakePlan(request.messageNo);
      // Only a reply that would be good is turned into a refusal; a planned error code stands. R3
      // is trimmed because loaded_ holds the completed ids without their trailing blanks.
      if (request.Ok() && request.messageNo == "1307" && request.Field("m_Action") == "8" &&
          plan.result == "000000" && loaded_.count(Trimmed(request.Field("R3"))) != 0) {
        plan.result = kNoSuchOrder;
      }
    }
    changed_.notify_all();
    const std::string replyHeadStart = (request.messageNo.empty() ? std::string("0000") : request.messageNo) +
                                       "02" + content.date + content.time + "0";
    if (!request.Ok()) {
      answered();
      send(replyHeadStart + "0006" + (request.signatureOk ? "000003" : "000002"));
      // Without a length there is no telling where the next request starts, so the connection
      // ends; after other failed checks it goes on.
      if (!numeric) return;
      continue;
    }
    std::string cardLoadData;
    // 1317 carries no medium type: a resend belongs to a CPU load that 1309 began.
    const bool purseLoad = purseOn && plan.result == "000000" && request.Field("m_Action") != "1" &&
                           ((request.messageNo == "1309" && request.CpuCard()) ||
                            (request.messageNo == "1317" && purseHost_->Knows(request.Field("m_OrderID"))));
    if (purseLoad)
      plan.result = purseHost_->Load(request, content.termNo, content.date, content.time, cardLoadData);
    std::string head;
    const std::string rest = Answer(request, plan, content, head, purseLoad ? &cardLoadData : nullptr);
    answered();
    // Done before anything is sent, so a client that has its reply can count on the order being
    // noted. It also covers replies about to be dropped or cut: the order was granted even though
    // the client does not hear of it.
    NoteOrders(request, plan, rest);
    switch (plan.fault) {
      case Fault::Drop:
        return;
      case Fault::Stall:
        WaitWhileStalled(generation);
        return;
      case Fault::StallAfterHead:
        send(head);
        WaitWhileStalled(generation);
        return;
      case Fault::Hold:
        // Unlike the stalls, a held reply leaves the connection open for the next request.
        if (!WaitWhileStalled(generation) || !send(head + rest)) return;
        break;
      case Fault::CutAndStall:
        // A 1307 reply has a 31-byte head and a 52-byte rest; half of 83 is 41, so the client gets
        // the whole head and 10 bytes more.
        send((head + rest).substr(0, (head.size() + rest.size()) / 2));
        WaitWhileStalled(generation);
        return;
      case Fault::CutAndClose:
        send((head + rest).substr(0, (head.size() + rest.size()) / 2));
        return;
      default:
        // The faults that only change the reply's bytes were worked in by Answer, so their replies
        // go out whole here.
        if (!send(head + rest)) return;
    }
    std::lock_guard lock(mutex_);
    // Reached only after a reply has gone out in full. Once down_ is set, stopping() turns true
    // for this and the other connections, and new ones close before a byte is read.
    if (!downAfter_.empty() && downAfter_ == request.messageNo) {
      down_ = true;
      downAfter_.clear();
    }
  }
}

void FrontEndSim::NoteOrders(const ReceivedRequest& request, const ReplyPlan& plan, const std::string& rest) {
  if (plan.result != "000000") return;
  const auto f = [&request](const char* name) { return request.Field(name); };
  OrderCompletedHook orderHook;
  JournalHook journalHook;
  std::optional<sim::SimJournalEntry> entry;
  {
    std::lock_guard lock(mutex_);
    // A head-only or bad-length reply has an empty rest, and so no order id to note.
    if (request.messageNo == "1307" && rest.size() >= 20) {
      const std::string orderId = rest.substr(0, 20);
      if (f("m_Action") == "8") {
        completing_[orderId] = Trimmed(f("R3"));
      } else if (f("m_Action") != "1") {
        entry = sim::SimJournalEntry{orderId,           {}, f("m_Yktno"), f("m_Cityno"), Trimmed(f("m_CardNo")),
                                     f("g_strPosid"),   Cents(f("m_Amt")), {}, sim::SimLocalTime14(),
                                     sim::SimJournalEntry::Kind::Order};
      }
    } else if (request.messageNo == "1311" && f("strResult") == "1" && f("m_Action") != "1" &&
               loaded_.insert(f("m_OrderID")).second) {
      entry = sim::SimJournalEntry{f("m_OrderID"), {}, f("m_Yktno"), f("m_Cityno"), Trimmed(f("m_CardNo")),
                                   f("g_strPosid"), Cents(f("m_Amt")), Cents(f("m_afterBlance")),
                                   sim::SimLocalTime14()};
      const auto it = completing_.find(entry->orderId);
      if (it != completing_.end()) {
        entry->completedOrder = it->second;
        loaded_.insert(it->second);
        completing_.erase(it);
        orderHook = orderCompleted_;
      }
    }
    if (entry) journalHook = journal_;
  }
  if (orderHook) orderHook(entry->completedOrder);
  if (journalHook) journalHook(*entry);
}

// Returns the body and signature, with the head apart so that Serve can send it alone. Must be
// called without mutex_, which the 1307 branch takes.
std::string FrontEndSim::Answer(const ReceivedRequest& request, const ReplyPlan& plan, const ReplyContent& content,
                                std::string& head, const std::string* cardLoadData) {
  const std::string& no = request.messageNo;
  const std::string dateTime = content.date + content.time;
  const std::string headStart = no + "02" + dateTime + "0";
  // Leaves before the 1307 branch, so a head-only reply uses up no order id.
  if (plan.fault == Fault::HeadOnly || no == "1311" || no == "1315") {
    head = headStart + "0006" + plan.result;
    return {};
  }
  if (plan.fault == Fault::BadLength) {
    head = headStart + "00x6" + plan.result;
    return {};
  }

  const auto f = [&request](const char* name) { return request.Field(name); };
  std::string reserved;
  for (const std::string& r : content.reserved) reserved += r;
  // The reply check values: the merchant values, then the message's echoes.
  std::vector<std::string> values = {f("g_strMeroid") + f("g_strProxyoid") + f("g_strPosid")};
  std::string body;
  if (no == "1301") {
    body = content.queryFlags +
           (request.CpuCard() ? content.termNo + content.loadPin + content.cpuQueryExtra : content.m1Blocks) +
           reserved;
  } else if (no == "1305") {
    values.push_back(f("m_Action"));
    values.push_back(f("m_Random"));
    // Padding to 20 keeps the fields after these four in place when a value is shorter; 1309 and
    // 1317 send the confirm values at their own length.
    body = content.retinfo + content.loadRequestData + Pad(content.scriptFlag, 20) + Pad(content.confirm1, 20) +
           Pad(content.confirm2, 20) + Pad(content.confirm3, 20) + content.posSeq + content.prelocalseq;
  } else if (no == "1307") {
    std::string orderId;
    {
      std::lock_guard lock(mutex_);
      char counter[32];
      // Counter 1 on date "20240229" makes "20240229000000000001": 20 characters, the length that
      // NoteOrders cuts off and KeepJournal looks for.
      std::snprintf(counter, sizeof counter, "%012lld", ++orderCounter_);
      orderId = content.date + counter;
      lastOrderId_ = orderId;
    }
    values.push_back(orderId);
    values.push_back(f("m_Amt"));
    values.push_back(f("m_Action"));
    body = orderId;
  } else if (no == "1309" || no == "1317") {
    values.push_back(f("m_Amt"));
    values.push_back(f("m_OrderID"));
    values.push_back(f("m_Action"));
    values.push_back(f("m_Blance"));
    body = content.confirm1 + content.confirm2 + content.confirm3 + content.posSeq + content.prelocalseq +
           content.retinfo + (cardLoadData ? *cardLoadData : content.loadData) + reserved;
  } else {  // 1313
    values.push_back(f("m_Random"));
    body = content.retinfo + content.lockData + reserved;
  }
  // Changed before signing, so the signature is right for the wrong values and only a comparison
  // with the request shows the fault.
  if (plan.fault == Fault::WrongEcho) values.back() = Altered(values.back());
  std::string signedValues;
  for (const std::string& value : values) signedValues += value;
  std::string signature = Md5Hex(signedValues + dateTime + plan.result + signKey2_);
  if (plan.fault == Fault::BadSignature) signature.back() = signature.back() == '0' ? '1' : '0';
  // The signature covers the echoed values and not the body, so swapping or resizing the body from
  // here on leaves it valid.
  if (plan.fault == Fault::ShortRest) body = "SHORTRST";
  // A restLength of 100 leaves 68 for the body beside the 32 signature characters; the test keeps
  // the unsigned subtraction from wrapping.
  if (plan.restLength != 0) body.resize(plan.restLength > signature.size() ? plan.restLength - signature.size() : 0, ' ');
  const std::string rest = body + signature;
  // The length counts the 6-character result code as well: a 1307 rest of 20 + 32 gives 58,
  // written "0058".
  head = headStart + Len4(6 + rest.size()) + plan.result;
  return rest;
}

}  // namespace frontend_sim
