/*
 * Serves the payment gate in two steps. ShowGate checks the signed order in the query and notes
 * its amount in shown_; Pay looks the posted order id up there, records it in paid_ and tells the
 * application server. An order therefore has to be shown before it can be paid. mutex_ guards
 * shown_, paid_ and problems_, while keys_ is filled before the server is created and only read
 * afterwards.
 */
#include "sim/bank/BankSim.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/settings/OperatorSettings.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/httpserver/SimText.h"

namespace sim {
namespace {

constexpr const char* kPageType = "text/html; charset=GBK";

// Keeps order and duplicates and decodes nothing. Only the first '=' splits, so "a=b=c" gives "a"
// and "b=c"; a piece without one gets an empty value, and an empty text gives one pair of empty
// strings.
std::vector<std::pair<std::string, std::string>> SplitPairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) pairs.emplace_back(pair, "");
    else pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    start = end + 1;
  }
  return pairs;
}

// Covers both quote signs, so the result also fits inside an attribute value. Going byte by byte
// does not split GBK characters, whose second bytes start at 0x40, above these five signs.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Inserts title and body as they are; callers escape whatever came from the request.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"GBK\"><title>" + title + "</title></head>\n<body><h1>" +
         title + "</h1>\n" + body + "</body></html>\n";
}

SimHttpReply PageReply(int status, const std::string& title, const std::string& body) {
  return {status, kPageType, Page(title, body)};
}

// "5000" cents as "50.00".
std::string Yuan(const std::string& cents) {
  // Text that does not start with a number counts as 0 and shows as "0.00"; "5" shows as "0.05".
  const long value = std::strtol(cents.c_str(), nullptr, 10);
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%02ld", value / 100, value % 100);
  return text;
}

}  // namespace

BankSim::BankSim(AppServerSim& appServer, const platform::OperatorSettings& settings, std::uint16_t port)
    : appServer_(appServer) {
  // The set name completes the setting names, as in "MchnitidRelease" and "SignKey1Release". If
  // both sets have the same merchant id, the Test key replaces the Release one.
  for (const char* set : {"Release", "Test"}) {
    const std::string merid = settings.GetOr(std::string("Mchnitid") + set, "");
    if (!merid.empty()) keys_[merid] = settings.GetOr(std::string("SignKey1") + set, "");
  }
  // Created last, because requests can arrive from here on and the handler uses the other members
  // through `this`.
  server_ = std::make_unique<SimHttpServer>([this](const SimHttpRequest& request) { return Handle(request); }, port);
}

BankSim::~BankSim() { server_->Stop(); }

std::uint16_t BankSim::Port() const { return server_->Port(); }

std::vector<std::string> BankSim::Problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<SimHttpRequest> BankSim::Requests() const { return server_->Requests(); }

std::map<std::string, std::string> BankSim::Paid() const {
  std::lock_guard lock(mutex_);
  return paid_;
}

// An unknown merchant and one without a configured key both give an empty string, and ShowGate
// refuses both.
std::string BankSim::KeyOf(const std::string& merid) const {
  const auto it = keys_.find(merid);
  return it == keys_.end() ? std::string() : it->second;
}

SimHttpReply BankSim::Handle(const SimHttpRequest& request) {
  const std::string path = request.Path();
  if (path == kGatePath && request.method == "GET") return ShowGate(request);
  if (path == kPayPath && request.method == "POST") return Pay(request);
  return PageReply(404, "页面不存在", "<p>" + HtmlEscape(request.method + " " + path) + "</p>\n");
}

SimHttpReply BankSim::ShowGate(const SimHttpRequest& request) {
  const std::size_t question = request.target.find('?');
  const auto fields = SplitPairs(question == std::string::npos ? std::string() : request.target.substr(question + 1));
  std::map<std::string, std::string> values;
  std::string names;
  for (const auto& [name, value] : fields) {
    // Joining the names lets one comparison catch missing, extra, repeated and reordered fields.
    names += (names.empty() ? "" : ",") + name;
    values.emplace(name, value);
  }
  std::string problem;
  const std::string key = KeyOf(values["merid"]);
  if (names != "merid,orderid,userid,posid,chargeamt,cityid,sign") {
    problem = "gate: fields " + names;
  } else if (key.empty()) {
    problem = "gate: unknown merid \"" + values["merid"] + "\"";
  } else if (values["sign"] != AppServerSim::Md5Hex(values["orderid"] + values["merid"] + values["userid"] +
                                                    values["posid"] + values["chargeamt"] + values["cityid"] + key)) {
    // The digest covers the values as sent, without decoding, and starts with orderid before
    // merid, unlike the order of the fields in the form.
    problem = "gate: wrong sign";
  }
  if (!problem.empty()) {
    std::lock_guard lock(mutex_);
    problems_.push_back(problem);
    return PageReply(400, "订单信息有误", "<p>" + HtmlEscape(problem) + "</p>\n");
  }
  {
    std::lock_guard lock(mutex_);
    // Showing an order again replaces its amount. The block ends here so that the page is built
    // without the lock.
    shown_[values["orderid"]] = values["chargeamt"];
  }
  const std::string orderid = HtmlEscape(values["orderid"]);
  return PageReply(200, "模拟银行支付",
                   "<table>\n<tr><th>商户号</th><td>" + HtmlEscape(values["merid"]) + "</td></tr>\n<tr><th>订单号</th><td>" +
                       orderid + "</td></tr>\n<tr><th>金额</th><td>" + Yuan(values["chargeamt"]) +
                       " 元</td></tr>\n</table>\n<form method=\"post\" action=\"" + kPayPath +
                       "\">\n<input type=\"hidden\" name=\"orderid\" value=\"" + orderid +
                       "\">\n<button type=\"submit\">确认支付</button>\n</form>\n");
}

SimHttpReply BankSim::Pay(const SimHttpRequest& request) {
  std::string orderid;
  // One decoding undoes what the form post added and gives back the key as ShowGate stored it:
  // "A%2F1" is posted as "A%252F1" and decodes to "A%2F1". If the field is repeated, the last one
  // counts.
  for (const auto& [name, value] : SplitPairs(request.body))
    if (name == "orderid") orderid = SimFormDecode(value);
  std::string chargeamt;
  {
    std::lock_guard lock(mutex_);
    const auto it = shown_.find(orderid);
    if (it == shown_.end()) {
      problems_.push_back("pay: order \"" + orderid + "\" was never shown");
      return PageReply(404, "订单不存在", "<p>" + HtmlEscape(orderid) + "</p>\n");
    }
    // The amount is the one noted when the order was shown; the posted form carries just the id.
    // The entry stays in shown_, so paying again succeeds and records the same amount.
    chargeamt = it->second;
    paid_[orderid] = chargeamt;
  }
  // Called after the block has released mutex_, so other requests are not held up by the
  // application server.
  appServer_.SetOrderState(orderid, AppServerSim::kPaidState);
  return PageReply(200, "支付成功", "<p>订单 " + HtmlEscape(orderid) + " 已支付 " + Yuan(chargeamt) + " 元。</p>\n");
}

}  // namespace sim
