#pragma once
// A simulated card server for the browser card control: a TCP server on
// 127.0.0.1 that takes one signed fixed-width message per connection,
// checks it at the widths of its layout (a field of the wrong width is
// refused, so the server is a width oracle for the control's builders) and
// its signature, remembers it, and answers with a signed reply whose fields
// sit where the control cuts them. CPU trades, MIFARE Classic trades and
// Shenzhen script passes are played with the simulated cards' keys: MAC1 is
// checked, MAC2 computed, the TAC and the balance after of each result
// checked (PurseChecks).
//
// Settings (operator settings): AmbrixRequestConstant and
// AmbrixReplyConstant (8 characters each), and the simulated cards' keys
// (CardLoadKey, CardPurchaseKey, CardTacKey, M1KeyRoot).
//
// A malformed request is answered with kFormatRefused, a wrongly signed one
// with kSignatureRefused, in a reply long enough for every length check of
// the control. Faults are planned per message kind (ReplyPlan); connections
// can be refused and replies stalled.
//
// All members may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CardServerRequest.h"
#include "CardServerTypes.h"
#include "platform/net/TcpListener.h"

namespace platform {
class OperatorSettings;
}

namespace cardserver_sim {

class CpuTradeDesk;
class M1TradeDesk;
class ShenZhenDesk;

class CardServerSim {
 public:
  // Throws std::invalid_argument when a constant or a card key is missing.
  explicit CardServerSim(const platform::OperatorSettings& settings);
  ~CardServerSim();
  CardServerSim(const CardServerSim&) = delete;
  CardServerSim& operator=(const CardServerSim&) = delete;

  // Listens on 127.0.0.1 and an ephemeral port. False when it cannot.
  bool Start();
  std::uint16_t Port() const;
  // Closes every connection and joins every thread.
  void Stop();

  // The next `times` requests of `kind` get `plan`; later ones are answered
  // plainly.
  void Plan(MessageKind kind, ReplyPlan plan, int times = 1);
  void SetScenario(const Scenario& scenario);
  Scenario GetScenario() const;

  // Closes the listening socket, so that connects are refused; returns once
  // it is closed.
  void RefuseConnections();
  // Listens again on the same port; false when the port was taken meanwhile.
  bool AcceptConnections();
  // Ends the stalls and holds of every request received so far: stalled
  // connections close, held replies go out.
  void ReleaseStalls();

  std::vector<CardServerRequest> Requests() const;
  // Waits (real time) until at least `count` requests have come.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  void ClearRequests();
  std::vector<PurseCheck> PurseChecks() const;
  // Connections accepted so far, and those the server has not closed yet.
  int Connections() const;
  int OpenConnections() const;
  bool WaitForNoOpenConnection(std::chrono::milliseconds timeout) const;

 private:
  struct Connection;
  struct Worker {
    std::thread thread;
    std::shared_ptr<Connection> connection;
  };
  void AcceptLoop();
  void ReapFinished();
  void Serve(Connection& connection);
  // Reads one frame: false when the peer went or the server stops first.
  bool ReadFrame(Connection& connection, std::string& raw, std::string& problem);
  bool Send(Connection& connection, const std::string& bytes);
  std::string Answer(CardServerRequest& request, int& generation, ReplyPlan& plan);
  ReplyPlan NextPlan(MessageKind kind);
  bool Stopping() const;
  void WaitWhileStalled(int generation);

  std::string requestConstant_;
  std::string replyConstant_;
  std::unique_ptr<CpuTradeDesk> cpu_;
  std::unique_ptr<M1TradeDesk> m1_;
  std::unique_ptr<ShenZhenDesk> sz_;
  platform::net::TcpListener listener_;  // the accept thread's alone once started
  std::uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  bool started_ = false;
  bool wantListening_ = true;
  bool listening_ = false;
  bool relistenFailed_ = false;
  int stallGeneration_ = 0;
  int connections_ = 0;
  int openConnections_ = 0;
  Scenario scenario_;
  std::map<MessageKind, std::deque<ReplyPlan>> plans_;
  std::vector<CardServerRequest> requests_;
  std::vector<PurseCheck> checks_;
  std::vector<Worker> workers_;
};

}  // namespace cardserver_sim
