#pragma once
// The control's card manager: the current city object (a new one for every
// card call of the page), the folder and store of the result file, the
// resend thread, and the exchange with the card server that every
// card-server message goes through. It also holds the page's three card
// calls (card information, load, debit), which the control's interface
// methods hand their arguments to.
//
// The exchange holds one lock from connect to close, so the page's exchanges
// and the resend thread's never share the connection at once; the result
// lock is always taken before it.
//
// The manager is the module's, shared by every CrdMan object whatever thread
// made it: the page calls take their turns (TakeTurn) one at a time, so no
// call ever meets a city object that another has replaced. Other processes share
// the result file: a trade owns it (the store's ownership lock) from its
// first flush to its last, a delivery while it reads, sends and deletes.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Ambrix/PageTurns.h"
#include "Ambrix/ResendThread.h"
#include "Ambrix/ResultStore.h"
#include "Ambrix/SocketComm.h"

namespace ambrix {

class CommCity;

// A new city object for a 4-digit city code: one of the nine city classes,
// or a plain CommCity for any other code.
std::unique_ptr<CommCity> MakeCity(const std::string& code);

// The answer to a page call that did not get its turn within the
// terminal's time-out: the terminal is held by another call.
inline constexpr int kTerminalBusy = 830002;

// What the page's CardId, CardBalance and AfterBalance read: the current
// city object as the last card call left it.
struct CardFigures {
  std::string cardNo;
  std::string balance;
  std::string afterBalance;
};

// The seven texts of a load or debit, in the page's order.
struct TradeArguments {
  std::string amount;      // 8 digits, cents
  std::string dateTime;    // 14 digits
  std::string orderId;     // 20 digits
  std::string merchantId;  // 20 digits
  std::string userType;    // not used
  std::string cityCode;    // 4 digits
  std::string signature;   // 32 characters: the page server's order signature
};

class CityManager {
 public:
  // The root folder from the settings, a plain city object, and the resend
  // thread started at once (a record left by an earlier run goes out without
  // waiting for a trade). `hold` keeps the module loaded while it runs.
  explicit CityManager(ModuleHold hold = {});
  // Wakes, ends and joins the resend thread, cutting its exchange short.
  ~CityManager();
  CityManager(const CityManager&) = delete;
  CityManager& operator=(const CityManager&) = delete;

  // Replaces the current object with a new one for `code`. The new object is
  // made before the old one goes. Within a page turn only.
  void SelectCity(const std::string& code);
  // The current city object; never absent. Within a page turn only.
  CommCity& Current() { return *m_current; }
  // The current object's card number and balances as the last card call
  // left them. Any thread, without a turn.
  CardFigures Figures() const;

  // A page call's turn, waited for at most TurnPatience. Any thread.
  PageTurn TakeTurn() { return PageTurn(m_turns, TurnPatience()); }
  // The terminal's own time-out.
  static std::chrono::milliseconds TurnPatience();

  // The result file's folder (AmbrixResultFolder, else the user's state
  // folder), made with mode 0700 when missing; the root text is the folder
  // with a trailing "/". When it cannot be made, the root stays as it was.
  void InitRoot();
  std::string GetRoot() const;

  // One exchange with the card server of the settings: connect, send the
  // framed message, receive one reply (its length field and the rest), close
  // in every case. 0 or 800001 to 800005. Any thread.
  int CardServerExchange(const std::string& message, std::string& length, std::string& reply);
  // The connection's time-out in seconds (20 at load).
  void SetServerTimeOut(int seconds) { m_socket.m_nTimeOut = seconds; }

  ResultStore& Results() { return m_results; }
  // Sends the stored record, holding the result lock: true when nothing is
  // left to send. A reply with any result code counts as taken, but only a
  // correctly signed one deletes the record. Any thread.
  bool FlushResult();
  // Starts the resend thread unless it runs.
  void StartResendThread();
  // Waits (real time) until the resend thread has ended; for tests.
  bool WaitForResendThread(std::chrono::milliseconds limit) const;
  int ResendPasses() const { return m_resend.Passes(); }

  // The page's calls (any page's thread). Each takes its page turn,
  // selects a new city object, runs the card procedure inside one card
  // operation of the terminal, signals the outcome and closes the terminal;
  // kTerminalBusy when the turn does not come.
  // Card information of a 4-digit city code: 0 or the code that ended it.
  int CardInfo(const std::string& cityCode);
  // A load or debit: 0 when the card was written, else the code that ended
  // it (860001 to 860006 for the arguments, kTerminalBusy, 850003 at once
  // when the result folder takes no file or the ownership lock's file cannot
  // be used, 850004 while an earlier record cannot be sent, also while
  // another process owns it past the terminal's time-out, 840005 when the
  // trade wrote nothing although no step failed).
  int Reload(const TradeArguments& arguments) { return Trade(arguments, true); }
  int Debit(const TradeArguments& arguments) { return Trade(arguments, false); }

 private:
  // StoreFault: the ownership lock's file cannot be used.
  enum class Delivery { Nothing, Taken, Failed, TradeRunning, OwnedElsewhere, StoreFault };
  // One delivery of the stored record under the result lock, owning it
  // against other processes; the resend thread (`fromThread`) leaves the
  // record of a running trade alone.
  Delivery DeliverStoredResult(bool fromThread);
  int Trade(const TradeArguments& arguments, bool load);
  // The figures of the current object, for Figures.
  void KeepFigures();

  PageTurns m_turns;
  std::unique_ptr<CommCity> m_current;
  mutable std::mutex m_figuresLock;
  CardFigures m_figures;
  mutable std::mutex m_rootLock;
  std::string m_root;
  std::mutex m_exchangeLock;
  SocketComm m_socket;
  ResultStore m_results;
  ResendThread m_resend;  // last: it uses everything above
};

}  // namespace ambrix
