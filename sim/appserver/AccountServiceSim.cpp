// The account requests of AccountServiceSim.
#include "sim/appserver/AccountServiceSim.h"

#include <iconv.h>

#include <cctype>
#include <stdexcept>

#include "sim/appserver/AccountServiceSimState.h"
#include "sim/httpserver/SimText.h"

namespace sim {
namespace {

// UTLG gives this code both for a wrong password and for a login name that no account has.
constexpr const char* kWrongPassword = "000013";
constexpr const char* kMobileTaken = "000005";
constexpr const char* kPosTaken = "000007";
constexpr const char* kSmsFailed = "000006";

// GB18030 has a form for every Unicode character, so a failed conversion means malformed or
// cut-off input; that gives a marker text instead of an exception.
std::string Utf8ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in = utf8;
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  // The worst growth is a two-byte UTF-8 character that takes four bytes in GB18030, so twice the
  // input length is enough.
  std::string out(in.size() * 2 + 4, '\0');
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return "<not UTF-8>";
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// Runs the form decoding two times before the change of character set. The user name and address
// of a registration and the address of a profile change go through here, so they are stored as
// GB18030 text.
std::string SimDecodeTwice(const std::string& text) { return Utf8ToGbk(SimFormDecode(SimFormDecode(text))); }

// The state must be complete before the requests are registered, because the handlers take their
// own share of it. The server is kept as a plain pointer and is not owned.
AccountServiceSim::AccountServiceSim(AppServerSim& server) : state_(std::make_shared<State>()) {
  state_->server = &server;
  RegisterAccountRequests(server);
  RegisterListRequests(server);
}

void AccountServiceSim::AddAccount(const AppAccount& account) {
  std::lock_guard lock(state_->mutex);
  // Stores the MD5 of the MD5 hex text, the form in which the requests carry a password, so UTLG
  // can compare the strings directly. An account with the same user id is replaced.
  state_->accounts[account.userid] = {account, AppServerSim::Md5Hex(AppServerSim::Md5Hex(account.password))};
  state_->Save();
}

// Returns a copy made under the lock, so later requests do not change what the caller holds.
std::optional<AppAccount> AccountServiceSim::Account(const std::string& userid) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->accounts.find(userid);
  if (it == state_->accounts.end()) return std::nullopt;
  return it->second.account;
}

// An unknown user id gives an empty string.
std::string AccountServiceSim::PasswordHash(const std::string& userid) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->accounts.find(userid);
  return it == state_->accounts.end() ? std::string() : it->second.hash;
}

std::vector<SimRegistration> AccountServiceSim::Registrations() const {
  std::lock_guard lock(state_->mutex);
  return state_->registrations;
}

// Both values go into every later SMMC reply, and the second is also what the sink gets as the
// code. Unlike the account changes, this one is not followed by Save.
void AccountServiceSim::SetSmsCode(std::string pwdseq, std::string dypwd) {
  std::lock_guard lock(state_->mutex);
  state_->pwdseq = std::move(pwdseq);
  state_->dypwd = std::move(dypwd);
}

// Numbers add up over several calls; SMMC answers kSmsFailed for each of them.
void AccountServiceSim::FailSmsFor(std::string mobile) {
  std::lock_guard lock(state_->mutex);
  state_->smsFailures.insert(std::move(mobile));
}

void AccountServiceSim::SetSmsSink(SmsSink sink) {
  std::lock_guard lock(state_->mutex);
  state_->smsSink = std::move(sink);
}

// Lets URGT take this terminal away from the account that has it instead of answering kPosTaken.
// The registration does not use the permission up, so it holds for later ones too.
void AccountServiceSim::HandOverTerminal(std::string posid) {
  std::lock_guard lock(state_->mutex);
  state_->handOverPos.insert(std::move(posid));
}

void AccountServiceSim::RegisterAccountRequests(AppServerSim& server) {
  // The handlers capture this shared pointer and not the object, so the state lives as long as any
  // of them.
  const std::shared_ptr<State> state = state_;

  server.AddRequest({"UTLG", {}, {{"loginname"}, {"password"}}, "appUserLoginBack", true,
                     [state](const AppForm& form) {
                       std::lock_guard lock(state->mutex);
                       for (const auto& [userid, entry] : state->accounts) {
                         if (entry.account.loginName != form.Get("loginname")) continue;
                         // The login name was found, so no further account is tried and the
                         // failure reply below the loop is sent.
                         if (entry.hash != form.Get("password")) break;
                         const AppAccount& a = entry.account;
                         AppReply reply;
                         // The user name and address are stored as GB18030 text and are encoded
                         // for the reply; the other fields go out as they are stored.
                         reply.elements = {{"userid", a.userid},     {"username", AppServerSim::EncodeText(a.username)},
                                           {"posid", a.posid},       {"nfcid", a.nfcid},
                                           {"email", a.email},       {"mobiltel", a.mobiltel},
                                           {"tel", a.tel},           {"address", AppServerSim::EncodeText(a.address)},
                                           {"postcode", a.postcode}};
                         // A profile without a province or city sends no such element.
                         if (!a.provinceid.empty()) reply.elements.emplace_back("provinceid", a.provinceid);
                         if (!a.cityid.empty()) reply.elements.emplace_back("cityid", a.cityid);
                         reply.signedValues = {a.userid, a.posid, a.nfcid};
                         return reply;
                       }
                       return AppReply{kWrongPassword, {}, {}, {}};
                     }});

  server.AddRequest({"XGMM", {}, {{"userid"}, {"oldpassword"}, {"newpassword"}}, "", true,
                     [state](const AppForm& form) {
                       std::lock_guard lock(state->mutex);
                       // The entry belongs to the shared state, so the lock is held until it has
                       // been changed and saved.
                       State::Entry* entry = state->Authorised(form.Get("userid"), form.Get("oldpassword"));
                       if (entry == nullptr) return AppReply{kWrongPassword, {}, {}, {}};
                       // The new password arrives already hashed and is stored unchanged; the next
                       // login must send the same string.
                       entry->hash = form.Get("newpassword");
                       state->Save();
                       return AppReply{};
                     }});

  server.AddRequest({"URGT",
                     {},
                     {{"email"},
                      {"username"},
                      {"password"},
                      {"posid"},
                      {"nfcid"},
                      {"cityno"},
                      {"mobiltel"},
                      {"address", false},
                      {"postcode", false}},
                     "appRegistBack",
                     true,
                     [state](const AppForm& form) {
                       std::lock_guard lock(state->mutex);
                       // The mobile number becomes the login name of the new account, so a number
                       // already in use is refused before anything is changed.
                       for (const auto& [userid, entry] : state->accounts) {
                         if (entry.account.mobiltel == form.Get("mobiltel")) return AppReply{kMobileTaken, {}, {}, {}};
                       }
                       const bool handOver = state->handOverPos.count(form.Get("posid")) != 0;
                       for (auto& [userid, entry] : state->accounts) {
                         if (entry.account.posid != form.Get("posid")) continue;
                         if (!handOver) return AppReply{kPosTaken, {}, {}, {}};
                         // The earlier holder keeps its account but loses the terminal. No refusal
                         // can follow this point, so a rejected registration never leaves a
                         // terminal cleared.
                         entry.account.posid.clear();
                       }
                       // The user id comes from a running counter, raised first: with the counter
                       // at 4 the new account becomes "R5". Refused registrations return earlier
                       // and use up no number.
                       SimRegistration r{form.Get("email"),    SimDecodeTwice(form.Get("username")),
                                         form.Get("password"), form.Get("posid"),
                                         form.Get("nfcid"),    form.Get("cityno"),
                                         form.Get("mobiltel"), SimDecodeTwice(form.Get("address")),
                                         form.Get("postcode"), "R" + std::to_string(++state->registered)};
                       // The province and city stay empty, so the login reply leaves them out
                       // until XGJBZL fills them in. The city number of the form is kept in the
                       // registration record alone.
                       AppAccount account;
                       account.loginName = r.mobiltel;
                       account.userid = r.userid;
                       account.username = r.username;
                       account.posid = r.posid;
                       account.nfcid = r.nfcid;
                       account.email = r.email;
                       account.mobiltel = r.mobiltel;
                       account.address = r.address;
                       account.postcode = r.postcode;
                       // The hash is taken from the form as it came. This must stand before the
                       // next line, which moves the record away.
                       state->accounts[r.userid] = {account, r.passwordHash};
                       state->registrations.push_back(std::move(r));
                       state->Save();
                       return AppReply{};
                     }});

  server.AddRequest({"XGJBZL",
                     {},
                     {{"userid"},
                      {"password"},
                      {"tel"},
                      {"mobiltel"},
                      {"provinceid"},
                      {"cityid"},
                      {"address"},
                      {"postcode"}},
                     "editUserBack",
                     true,
                     [state](const AppForm& form) {
                       std::lock_guard lock(state->mutex);
                       State::Entry* entry = state->Authorised(form.Get("userid"), form.Get("password"));
                       if (entry == nullptr) return AppReply{kWrongPassword, {}, {}, {}};
                       // A reference into the stored entry, so the assignments below change the
                       // account itself. The login name is not among them: after a new mobile
                       // number the account still logs in under its earlier name.
                       AppAccount& a = entry->account;
                       a.tel = form.Get("tel");
                       a.mobiltel = form.Get("mobiltel");
                       a.provinceid = form.Get("provinceid");
                       a.cityid = form.Get("cityid");
                       a.address = SimDecodeTwice(form.Get("address"));
                       a.postcode = form.Get("postcode");
                       state->Save();
                       return AppReply{};
                     }});

  server.AddRequest({"SMMC", {{"tradetype"}}, {{"mobiltel"}}, "appSendMessageBack", true,
                     [state](const AppForm& form) {
                       // A unique_lock, because it has to be released before the sink is called.
                       std::unique_lock lock(state->mutex);
                       if (form.Get("tradetype") != "1" || form.Get("mobiltel").empty() ||
                           state->smsFailures.count(form.Get("mobiltel")) != 0) {
                         return AppReply{kSmsFailed, {}, {}, {}};
                       }
                       AppReply reply;
                       reply.elements = {{"pwdseq", state->pwdseq}, {"dypwd", state->dypwd}};
                       reply.signedValues = {state->pwdseq, state->dypwd};
                       // The sink and the code are copied under the lock and used after it is
                       // released. A sink that calls back into this object, for example to set the
                       // next code, would otherwise block on the mutex its own thread holds.
                       const SmsSink sink = state->smsSink;
                       const std::string code = state->dypwd;
                       lock.unlock();
                       if (sink) sink(form.Get("mobiltel"), code);
                       return reply;
                     }});
}

}  // namespace sim
