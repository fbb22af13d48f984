#pragma once
// The account and list requests of the simulated application server: login
// ("UTLG", replacing the built-in one), password change, registration,
// profile, SMS code, and the lists of bill payments, unfinished top-ups, card
// trades and points. Registered on an AppServerSim, which checks every
// form's fields and signature first; the handlers here check the account's
// credentials and answer from the state below.
//
// Accounts are kept with the double MD5 of their password, so a password
// change or a registration takes effect for the later requests. Every
// method may be called from any thread; the handlers share the state with
// this object and outlive it safely.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/appserver/AppServerSim.h"
#include "sim/journal/SimLoadJournal.h"

namespace sim {

struct SimRunState;

// One list element: its children in order, values in their wire form (the
// fields the client decodes given with AppServerSim::EncodeText).
using SimListRecord = std::vector<std::pair<std::string, std::string>>;

// An unfinished paid top-up as the BCZOS list carries it. Texts are GBK
// (cityname and orderflagname go out encoded); amt is in cents.
struct SimUnfinishedOrder {
  std::string orderid;
  std::string cardno;
  std::string cardmianhao;
  std::string yktid;
  std::string cityid;
  std::string posid;
  std::string cityname;
  std::string orderflagid;
  std::string orderflagname;
  std::string amt;
  std::string ordertime;

  bool operator==(const SimUnfinishedOrder&) const = default;
};

// What a registration sent, decoded.
struct SimRegistration {
  std::string email;
  std::string username;  // GBK
  std::string passwordHash;
  std::string posid;
  std::string nfcid;
  std::string cityno;
  std::string mobiltel;
  std::string address;  // GBK
  std::string postcode;
  std::string userid;  // given by the server

  bool operator==(const SimRegistration&) const = default;
};

class AccountServiceSim {
 public:
  // Registers the request codes on `server`, which must outlive this object
  // (its bill states tell which orders are paid).
  explicit AccountServiceSim(AppServerSim& server);

  // An account that can log in; its password is kept as its double MD5.
  void AddAccount(const AppAccount& account);
  // The account of a user id as it is now (profile updates included).
  std::optional<AppAccount> Account(const std::string& userid) const;
  // The double MD5 the account's password has now; empty for no account.
  std::string PasswordHash(const std::string& userid) const;
  std::vector<SimRegistration> Registrations() const;

  // The next SMS codes handed out (default "000001" and "123456").
  void SetSmsCode(std::string pwdseq, std::string dypwd);
  // Mobile numbers the SMS request answers with "000006".
  void FailSmsFor(std::string mobile);
  // Told the mobile number and the code of every SMS handed out, as a
  // gateway in test mode shows them. Called without the state locked.
  using SmsSink = std::function<void(const std::string& mobile, const std::string& code)>;
  void SetSmsSink(SmsSink sink);
  // A registration that names this terminal takes it from the account that
  // holds it (which keeps its login, without a terminal) instead of being
  // refused with "000007".
  void HandOverTerminal(std::string posid);

  // The list a code answers ("SHJFOS", "BCZOS", "CZOS", "XFOS", "JFSE"):
  // records as list elements, or the XML after requestype as it stands.
  void SetList(const std::string& code, const std::vector<SimListRecord>& records);
  void SetListXml(const std::string& code, std::string xml);
  // The points total; nullopt sends no totalpoint element.
  void SetTotalPoint(std::optional<std::string> total);

  // Records of the run ("SHJFOS", "CZOS", "XFOS", "JFSE"): a query answers,
  // after the list SetList or SetListXml gave its code, the records of the
  // asking account (of every account when `owner` is empty), newest first,
  // whose date (the first 8 digits of senddate, ordertime or applytime) lies
  // within the dates asked; an empty date leaves that end open.
  void AddDatedRecord(const std::string& code, const std::string& owner, SimListRecord record);
  // What the front-end tells of its orders (see SimJournalEntry), each
  // order once, keyed by its order id as the operator's server keys them:
  // - an order handed out for a load: once the bank page has paid it (its
  //   bill state on the server), and as long as no load of it reached a
  //   card, BCZOS lists it for the account that holds its terminal, after
  //   the orders AddUnfinishedOrder gave, in the order handed out;
  // - a load that reached a card: a recharge record (CZOS) and its points
  //   (JFSE, one a yuan, added to the total) for the account that holds the
  //   terminal, under the order it completed, if any, else its own; that
  //   order leaves BCZOS. A load of an order already recorded adds nothing.
  void Record(const SimJournalEntry& entry);
  // Before each list answer, the entries appended to the journal since the
  // last one are recorded as Record does.
  void FollowJournal(const std::filesystem::path& file);

  // Unfinished top-ups: BCZOS answers them, in the order added, after
  // whatever SetList or SetListXml gave it.
  void AddUnfinishedOrder(SimUnfinishedOrder order);
  // The order's card write was completed (as the front-end's completion
  // tells it at once): later BCZOS answers leave it out. The load that
  // completed it, recorded before or after (Record, the journal), adds its
  // trade and points once either way. False when no unfinished order has
  // that id.
  bool CompleteOrder(const std::string& orderid);
  // The ids of the unfinished orders BCZOS lists now, of every account.
  std::vector<std::string> UnfinishedOrderIds() const;

  // Keeps the run in `file` (see SimRunState.h and SimRunStateFile.h), so
  // that a server started again on it goes on with the run. What the file
  // holds is taken back over what was given so far (the accounts and the
  // arrangement): accounts replace those of the same user id, bill states
  // go to the server, and the loads recorded are recorded again for the
  // accounts that held their terminals. Then the file is written, and again
  // after each change: a registration, a password or profile change, an
  // account added, a bill state set on the server, an order or load
  // recorded, an order completed. A missing file starts afresh; a damaged
  // one is moved aside to FILE.damaged and the run starts afresh. True when
  // a run was taken back; `note` says in one line what was done, for the
  // log. Call once, after the arrangement and before the first request; it
  // takes the server's bill state hook. A write that fails is told on
  // stderr; the run goes on.
  bool KeepState(const std::filesystem::path& file, std::string& note);
  // What KeepState writes.
  SimRunState RunState() const;

  struct State;

 private:
  void RegisterAccountRequests(AppServerSim& server);
  void RegisterListRequests(AppServerSim& server);

  std::shared_ptr<State> state_;
};

}  // namespace sim
