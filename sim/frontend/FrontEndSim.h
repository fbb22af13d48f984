#pragma once
// A simulated card front-end: a TCP server on 127.0.0.1 that takes the
// signed fixed-width requests 1301 to 1317, checks every one of them (frame,
// length, field widths and contents, signature), remembers it, and answers
// with signed replies whose fields sit where the client cuts them. Faults are
// planned per message: result codes (the retry code included), bad or
// mis-echoed signatures, head-only, short, stalled, cut or dropped replies.
//
// Keys and the merchant id come from the operator settings (the release set).
// Requests that fail a check are answered head-only with "000003" ("000002"
// for a bad signature), so the client sees them fail too.
//
// All members may be called from any thread.
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PurseHost.h"
#include "ReceivedRequest.h"
#include "platform/net/TcpListener.h"
#include "sim/journal/SimLoadJournal.h"

namespace platform {
class OperatorSettings;
}

namespace frontend_sim {

enum class Fault {
  None,
  BadSignature,   // the reply signature is wrong
  WrongEcho,      // signed over request values that differ from those received
  HeadOnly,       // a 31-byte head with length 0006 and the plan's result code
  BadLength,      // a head whose length field is not a number
  ShortRest,      // correctly framed and signed, but the rest is 40 bytes
  CutAndClose,    // half the reply comes, then the connection closes
  CutAndStall,    // half the reply comes, then nothing until released
  StallAfterHead, // the head comes, then nothing until released
  Stall,          // no reply at all until released, then the connection closes
  Hold,           // the good reply waits until released, then comes
  Drop,           // the connection closes without a reply
};

struct ReplyPlan {
  std::string result = "000000";
  Fault fault = Fault::None;
  // When not 0, the body is cut at its end, or filled there with blanks, so
  // that the rest (body and signature) has exactly this many bytes.
  std::size_t restLength = 0;
};

// What the front-end hands back; every width is the client's.
struct ReplyContent {
  std::string date = "20240229";  // reply date, not today's, so a moved working date shows
  std::string time = "101500";
  std::string queryFlags = "000";  // 1301 characters 0 to 2 (character 2 "2": lock the card)
  std::string termNo = "0A1B2C3D4E5F";
  std::string loadPin = "123456FFFFFF";
  std::string cpuQueryExtra;  // 1301, CPU: after terminal number and load PIN
  std::string m1Blocks = std::string(256, 'B');
  std::string reserved[5] = {"RESERVED-ONE        ", "RESERVED-TWO        ", "RESERVED-THREE      ",
                             "RESERVED-FOUR       ", "RESERVED-FIVE       "};
  std::string retinfo = std::string(118, '0') + "OK";
  std::string loadRequestData = "5A5A";  // 1305
  std::string scriptFlag = "FFFFFFFFFF";
  std::string confirm1 = "C1C1C1C1C1C1";
  std::string confirm2 = "C2C2C2C2C2";
  std::string confirm3 = "C3C3C3C3C3C3";
  std::string posSeq = "0000012345";
  std::string prelocalseq = "0000012344";
  std::string loadData = "20240229101500A1B2C3D4";  // 1309 and 1317
  std::string lockData = "BCB6000005805C000204";    // 1313
};

class FrontEndSim {
 public:
  // Sees each well-formed request before it is recorded and answered, and
  // may change the content of that one reply or plan it (a front-end whose
  // answers follow the card, such as the Shenzhen scripts). Runs on the
  // connection's thread.
  using ReplyHook = std::function<void(const ReceivedRequest&, ReplyContent&)>;

  explicit FrontEndSim(const platform::OperatorSettings& settings);
  ~FrontEndSim();
  FrontEndSim(const FrontEndSim&) = delete;
  FrontEndSim& operator=(const FrontEndSim&) = delete;

  // Listens on 127.0.0.1 and an ephemeral port. False when it cannot.
  bool Start();
  std::uint16_t Port() const;
  // Closes every connection and joins every thread.
  void Stop();

  // The next `times` requests of `messageNo` ("1301" ...) get `plan`; after
  // the planned ones, replies are good.
  void Plan(const std::string& messageNo, ReplyPlan plan, int times = 1);
  void SetContent(const ReplyContent& content);
  ReplyContent Content() const;
  // Order ids of 1307 are the reply date and a 12-digit counter.
  std::string LastOrderId() const;

  std::vector<ReceivedRequest> Requests() const;
  // Waits (real time) until at least `count` requests have come.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();
  // Ends the stalls of every request received so far: a stalled reply's
  // connection closes, a held reply comes.
  void ReleaseStalls();
  // Connections accepted so far.
  int Connections() const;
  // The time spent working out answers (checks, the purse host's keys,
  // replies; for benchmarks), in all since the start.
  std::chrono::nanoseconds AnswerTime() const;
  // Waits (real time) until at least `count` connections have been accepted.
  bool WaitForConnections(int count, std::chrono::milliseconds timeout) const;
  // Connections still open (the client has not closed them yet).
  int OpenConnections() const;
  // Waits (real time) until the client has closed every connection.
  bool WaitForNoOpenConnection(std::chrono::milliseconds timeout) const;

  void SetReplyHook(ReplyHook hook);
  // Told the id of an unfinished paid order once a load completing it
  // (action "8": the id in R3 of its 1307) was granted and its result "1"
  // (1311) came, as the application server's completion would be. Runs on
  // the connection's thread.
  using OrderCompletedHook = std::function<void(const std::string& orderId)>;
  void SetOrderCompletedHook(OrderCompletedHook hook);
  // Told of every order handed out for a load (a 1307 answered "000000",
  // other than a completion's) and of every load that reached a card: the
  // first result "1" (1311) answered "000000" for an order, not a purchase,
  // with the unfinished order it completed, if any. A result heard again
  // (the client resends it until it hears an answer) is answered and not
  // told again. Runs on the connection's thread.
  using JournalHook = std::function<void(const sim::SimJournalEntry&)>;
  void SetJournalHook(JournalHook hook);
  // Keeps the orders in `file`, as the operator's front-end keeps them
  // across its restarts: what the file already holds is taken back (the
  // loads heard, and order ids go on after the last one handed out), and
  // each new entry is appended to it (it takes the journal hook). Before or
  // after Start: a request answered before the call is neither numbered
  // after the file's ids nor noted in it.
  void KeepJournal(const std::filesystem::path& file);
  // A completion (1307, action "8") of an order whose load already reached a
  // card is refused with this code.
  static constexpr const char* kNoSuchOrder = "100011";
  // Replies carry the local date and time of their moment instead of the
  // content's (as a front-end in service does). Off at start.
  void UseClock(bool on);
  // Once the next request `messageNo` is answered, the front-end is gone:
  // its connection closes and new ones are closed at once, unread, until
  // ComeBack.
  void GoDownAfter(const std::string& messageNo);
  void ComeBack();

  // The e-purse host (off at start): the 1309 and 1317 of a CPU load check
  // MAC1 and answer MAC2 in place of the content's load data, and a 1311
  // that reports "1" must carry the card's TAC and balance after. Needs the
  // card keys in the operator settings; false when they are not there.
  bool SetPurseHost(bool on);
  std::vector<PurseCheck> PurseChecks() const;

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> connection);
  // `cardLoadData`, when given, replaces the content's 1309/1317 load data.
  std::string Answer(const ReceivedRequest& request, const ReplyPlan& plan, const ReplyContent& content,
                     std::string& headOut, const std::string* cardLoadData = nullptr);
  // The next planned reply of a message number (default: answer). Caller
  // holds mutex_.
  ReplyPlan TakePlan(const std::string& messageNo);
  // Follows the orders (1307, then its 1311; a completion's 1307 names the
  // order it completes) and tells the hooks.
  void NoteOrders(const ReceivedRequest& request, const ReplyPlan& plan, const std::string& rest);
  bool WaitWhileStalled(int generation);

  std::unique_ptr<PurseHost> purseHost_;
  bool purseOn_ = false;
  std::string signKey1_;
  std::string signKey2_;
  std::string meroid_;
  platform::net::TcpListener listener_;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  int stallGeneration_ = 0;
  int connections_ = 0;
  std::chrono::nanoseconds answerTime_{0};
  int openConnections_ = 0;
  bool down_ = false;
  std::string downAfter_;
  ReplyHook hook_;
  OrderCompletedHook orderCompleted_;
  JournalHook journal_;
  bool clock_ = false;
  // Unfinished orders being completed, by the order id 1307 handed out.
  std::map<std::string, std::string> completing_;
  // Orders whose load reached a card: the orders of the results "1" and the
  // orders they completed.
  std::set<std::string> loaded_;
  long long orderCounter_ = 0;
  std::string lastOrderId_;
  ReplyContent content_;
  std::map<std::string, std::deque<ReplyPlan>> plans_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> servers_;
};

}  // namespace frontend_sim
