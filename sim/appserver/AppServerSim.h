#pragma once
// The simulated application server: "individualManager.action" (the signed
// account and list forms) and "queryBillStates.action" on a SimHttpServer.
//
// It checks every form it receives (field names, their order, the merchant
// id and the signature, computed here with Crypto++'s MD5 and the keys of the
// operator settings), records what is wrong in Problems(), and answers the
// XML reply with its signature. A fault set with SetFault changes every later
// reply. Request codes are added with AddRequest; the built-in ones are in
// AppServerSimRequests.cpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/httpserver/SimHttpServer.h"

namespace platform {
class OperatorSettings;
}

namespace sim {

// A received form: the fields in the order sent, values as sent (no decoding).
struct AppForm {
  std::vector<std::pair<std::string, std::string>> fields;
  // The value of the first field `name`; empty when there is none.
  std::string Get(const std::string& name) const;
};

struct AppField {
  std::string name;
  bool isSigned = true;
};

// What a request answers, before faults are applied.
struct AppReply {
  std::string backcode = "000000";
  // Children of cupMobile after backcode and requestype, in order (values
  // already in their wire form).
  std::vector<std::pair<std::string, std::string>> elements;
  // Values that follow code + backcode in verifystring.
  std::vector<std::string> signedValues;
  // Appended after `elements` as it stands (nested elements of the lists).
  std::string rawXml = {};
};

struct AppRequestKind {
  std::string code;
  // Between requestype and mchnitid (the SMS request's tradetype).
  std::vector<AppField> leadingFields;
  // After mchnitid, in order.
  std::vector<AppField> fields;
  // The attribute type of cupMobile; none when empty.
  std::string replyType;
  bool signedReply = true;
  // Called with a form that passed every check.
  std::function<AppReply(const AppForm&)> answer;
};

// An account the login knows. Texts are GBK; the server sends them as
// percent-encoded UTF-8.
struct AppAccount {
  std::string loginName;
  std::string password;  // as the user types it
  std::string userid;
  std::string username;
  std::string posid;
  std::string nfcid;
  std::string email;
  std::string mobiltel;
  std::string tel;
  std::string address;
  std::string postcode;
  std::string provinceid;
  std::string cityid;

  bool operator==(const AppAccount&) const = default;
};

enum class AppFault {
  None,
  ErrorCode,          // backcode (messagecode) := the fault's value
  BadSignature,       // verifystring (sign) does not match
  WrongEcho,          // requestype := the fault's value ("XXXX" when empty)
  WrongType,          // attribute type := the fault's value
  HtmlPage,           // a well-formed HTML error page, status 500
  CutHtmlPage,        // the same page cut in the middle, delivered whole
  CutXml,             // the reply without its closing tag, delivered whole
  MinusOne,           // the body "-1"
  CutConnection,      // the whole length announced, half the body sent, closed
  Stall,              // the whole length announced, half the body sent, then silence
  ServerErrorStatus,  // the right reply with HTTP status 500
  OtherOrder,         // bill state: a paid, correctly signed reply for the order the fault's value names
};

class AppServerSim {
 public:
  // Keys and merchant ids come from `settings` (both sets are accepted; the
  // form's mchnitid picks the keys). Listens on 127.0.0.1, port 0.
  explicit AppServerSim(const platform::OperatorSettings& settings);
  ~AppServerSim();
  AppServerSim(const AppServerSim&) = delete;
  AppServerSim& operator=(const AppServerSim&) = delete;

  std::uint16_t Port() const;
  // The path every action is served under ("/proxyn/" + action).
  static constexpr const char* kPathPrefix = "/proxyn/";

  void AddRequest(AppRequestKind kind);
  void AddAccount(AppAccount account);
  // Bill state of an order (default for unknown orders: "1000000001", unpaid).
  void SetOrderState(const std::string& orderid, const std::string& state);
  std::string OrderState(const std::string& orderid) const;
  // Every bill state set so far, by order id.
  std::map<std::string, std::string> OrderStates() const;
  // Called after each SetOrderState, on the caller's thread, without the
  // server's lock (it may call the server). Empty: none.
  using OrderStateHook = std::function<void()>;
  void SetOrderStateHook(OrderStateHook hook);
  // The bill states of an unpaid and of a paid order.
  static constexpr const char* kUnpaidState = "1000000001";
  static constexpr const char* kPaidState = "1000000002";
  void SetFault(AppFault fault, std::string value = {});

  // What the checks found wrong in the forms received, in order.
  std::vector<std::string> Problems() const;
  std::vector<SimHttpRequest> Requests() const;
  // The time spent answering (for benchmarks), in all since the start.
  std::chrono::nanoseconds AnswerTime() const;

  // Account lookup for the request answers (thread-safe).
  bool FindAccount(const std::string& loginName, AppAccount& account) const;
  // Wire helpers of the answers: MD5 lower-case hex, and GBK text as
  // percent-encoded UTF-8.
  static std::string Md5Hex(const std::string& text);
  static std::string EncodeText(const std::string& gbk);

 private:
  struct KeySet {
    std::string mchnitid;
    std::string signKey1;
    std::string signKey2;
  };

  SimHttpReply Handle(const SimHttpRequest& request);
  SimHttpReply HandleIndividualManager(const SimHttpRequest& request);
  SimHttpReply HandleBillStates(const SimHttpRequest& request);
  // Applies the reply faults to a finished XML reply.
  SimHttpReply Deliver(std::string body) const;
  const KeySet* KeysOf(const std::string& mchnitid) const;
  void AddProblem(std::string problem);
  void RegisterBuiltInRequests();

  KeySet release_;
  KeySet test_;
  mutable std::mutex mutex_;
  std::map<std::string, AppRequestKind> kinds_;
  std::map<std::string, AppAccount> accounts_;
  std::map<std::string, std::string> orderStates_;
  OrderStateHook orderStateHook_;
  AppFault fault_ = AppFault::None;
  std::string faultValue_;
  std::vector<std::string> problems_;
  std::unique_ptr<SimHttpServer> server_;
};

}  // namespace sim
