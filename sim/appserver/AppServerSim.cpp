/*
 * Answers two form actions with XML replies, checking each form by recomputing its MD5 signature.
 * Handle picks the action by exact path; the action's handler splits the body, compares the field
 * names in order, picks a key set by merchant id, checks the signature, and builds and signs a
 * reply that Deliver may then damage. Faults that change signed content are applied in the
 * handlers before or during signing, those that change the transport or the finished text in
 * Deliver. Kinds, accounts, order states, the hook, the fault and the problems share mutex_; the
 * key sets are set in the constructor and read without it.
 */
#include "sim/appserver/AppServerSim.h"

#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <iconv.h>

#include <stdexcept>

#include "platform/settings/OperatorSettings.h"
#include "sim/httpserver/SimText.h"

namespace sim {
namespace {

constexpr const char* kIndividualManager = "individualManager.action";
constexpr const char* kQueryBillStates = "queryBillStates.action";
constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr const char* kHtmlPage =
    "<html><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1><p>The server could not complete the request.</p></body></html>";

// Splits on '&' and on the first '=' of each pair, so a value may itself hold '='. Empty pairs are
// kept: "a=1&" gives a and a nameless field, and an empty body gives one nameless field. The field
// comparison in the handlers therefore reports stray separators.
AppForm SplitForm(const std::string& body) {
  AppForm form;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) {
      form.fields.emplace_back(pair, "");
    } else {
      form.fields.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return form;
}

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + SimXmlEscape(value) + "</" + name + ">";
}

// Changes just the first character ('0' becomes '1', anything else '0'), so the result differs
// from the input yet still looks like a hex digest of the same length.
std::string Spoil(std::string signature) {
  if (signature.empty()) return "0";
  signature[0] = signature[0] == '0' ? '1' : '0';
  return signature;
}

}  // namespace

std::string AppForm::Get(const std::string& name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

AppServerSim::AppServerSim(const platform::OperatorSettings& settings) {
  release_ = {settings.GetOr("MchnitidRelease", ""), settings.GetOr("SignKey1Release", ""),
              settings.GetOr("SignKey2Release", "")};
  test_ = {settings.GetOr("MchnitidTest", ""), settings.GetOr("SignKey1Test", ""), settings.GetOr("SignKey2Test", "")};
  // The release id and first key are required; the test set may be empty, and KeysOf then skips
  // it. Throwing here means the destructor does not run, so it never meets a null server_.
  if (release_.mchnitid.empty() || release_.signKey1.empty()) {
    throw std::runtime_error("AppServerSim: the settings hold no merchant id or signing key");
  }
  // The kinds are registered before the server exists, so that no request can find kinds_ still
  // empty.
  RegisterBuiltInRequests();
  server_ = std::make_unique<SimHttpServer>([this](const SimHttpRequest& request) { return Handle(request); });
}

// The handler uses this object's mutex and maps, so the server is stopped first. server_ is also
// declared last and is thus the first member destroyed.
AppServerSim::~AppServerSim() { server_->Stop(); }

std::uint16_t AppServerSim::Port() const { return server_->Port(); }

void AppServerSim::AddRequest(AppRequestKind kind) {
  std::lock_guard lock(mutex_);
  // std::move is only a cast here: operator[] has copied the key before the assignment empties
  // kind. A kind with a known code replaces the earlier one.
  kinds_[kind.code] = std::move(kind);
}

void AppServerSim::AddAccount(AppAccount account) {
  std::lock_guard lock(mutex_);
  accounts_[account.loginName] = std::move(account);
}

bool AppServerSim::FindAccount(const std::string& loginName, AppAccount& account) const {
  std::lock_guard lock(mutex_);
  const auto it = accounts_.find(loginName);
  if (it == accounts_.end()) return false;
  // Copied out under the lock, so the caller can use the account after a concurrent AddAccount
  // replaces the entry. On a miss the caller's object is left as it was.
  account = it->second;
  return true;
}

void AppServerSim::SetOrderState(const std::string& orderid, const std::string& state) {
  OrderStateHook hook;
  {
    std::lock_guard lock(mutex_);
    orderStates_[orderid] = state;
    // The hook is copied under the lock and run after its release: mutex_ is not recursive, so a
    // hook that calls OrderStates() would otherwise deadlock.
    hook = orderStateHook_;
  }
  if (hook) hook();
}

std::map<std::string, std::string> AppServerSim::OrderStates() const {
  std::lock_guard lock(mutex_);
  return orderStates_;
}

void AppServerSim::SetOrderStateHook(OrderStateHook hook) {
  std::lock_guard lock(mutex_);
  orderStateHook_ = std::move(hook);
}

std::string AppServerSim::OrderState(const std::string& orderid) const {
  std::lock_guard lock(mutex_);
  const auto it = orderStates_.find(orderid);
  return it == orderStates_.end() ? kUnpaidState : it->second;
}

void AppServerSim::SetFault(AppFault fault, std::string value) {
  std::lock_guard lock(mutex_);
  // The fault and its value change under one lock, and the handlers read both under one lock, so a
  // reply never pairs a new fault with an old value.
  fault_ = fault;
  faultValue_ = std::move(value);
}

std::vector<std::string> AppServerSim::Problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::vector<SimHttpRequest> AppServerSim::Requests() const { return server_->Requests(); }

std::chrono::nanoseconds AppServerSim::AnswerTime() const { return server_->AnswerTime(); }

// Takes mutex_ itself, so callers must not hold it.
void AppServerSim::AddProblem(std::string problem) {
  std::lock_guard lock(mutex_);
  problems_.push_back(std::move(problem));
}

const AppServerSim::KeySet* AppServerSim::KeysOf(const std::string& mchnitid) const {
  if (mchnitid == release_.mchnitid) return &release_;
  // Without the emptiness test, a form with a missing or empty merchant id would match an
  // unconfigured test set. The returned pointer refers to a member and stays valid as long as this
  // object.
  if (!test_.mchnitid.empty() && mchnitid == test_.mchnitid) return &test_;
  return nullptr;
}

std::string AppServerSim::Md5Hex(const std::string& text) {
  CryptoPP::Weak::MD5 md5;
  std::string hex;
  // The source pumps all its input at construction, so hex is complete on the next line. Each
  // filter owns the one passed to it with new; md5 is held by reference and must outlive the
  // source.
  CryptoPP::StringSource source(text, true,
                                new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

std::string AppServerSim::EncodeText(const std::string& gbk) {
  std::string utf8;
  // GB18030 extends GBK, so GBK input converts unchanged.
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in = gbk;
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  // Room for four output bytes per input byte, which is more than the conversion needs, so a
  // failure below means invalid or truncated input rather than a full buffer.
  std::string out(in.size() * 4 + 4, '\0');
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is checked, so the descriptor is not leaked when the next line
  // throws.
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("EncodeText: not GBK");
  out.resize(out.size() - outLeft);
  static const char* const kHex = "0123456789ABCDEF";
  for (const char c : out) {
    // The cast matters where char is signed: a byte such as 0xE9 would be negative and index
    // outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
      utf8 += c;
    } else {
      // Everything except ASCII letters and digits is escaped, so a space becomes %20 and '-'
      // becomes %2D. The character 重 is E9 87 8D in UTF-8 and becomes %E9%87%8D.
      utf8 += '%';
      utf8 += kHex[byte >> 4];
      utf8 += kHex[byte & 15];
    }
  }
  return utf8;
}

SimHttpReply AppServerSim::Handle(const SimHttpRequest& request) {
  const std::string path = request.Path();
  if (path == std::string(kPathPrefix) + kIndividualManager) return HandleIndividualManager(request);
  if (path == std::string(kPathPrefix) + kQueryBillStates) return HandleBillStates(request);
  AddProblem("no such action: " + path);
  return {404, "text/html", kHtmlPage};
}

SimHttpReply AppServerSim::HandleIndividualManager(const SimHttpRequest& request) {
  std::vector<std::string> problems;
  // A wrong method or content type is recorded as a problem but does not change the backcode; the
  // form is still processed.
  if (request.method != "POST") problems.push_back("method " + request.method + " is not POST");
  if (request.Header("Content-Type").value_or("") != kFormType) problems.push_back("Content-type is not " + std::string(kFormType));
  const AppForm form = SplitForm(request.body);
  const std::string code = form.Get("requestype");

  AppRequestKind kind;
  {
    std::lock_guard lock(mutex_);
    const auto it = kinds_.find(code);
    // The kind is copied so that its answer can run without the lock; the login's answer calls
    // FindAccount, which takes mutex_ again. For an unknown code the default kind remains, with an
    // empty code, which the test below relies on.
    if (it != kinds_.end()) kind = it->second;
  }
  std::string backcode = "000000";
  AppReply reply;
  const KeySet* keys = KeysOf(form.Get("mchnitid"));
  if (kind.code.empty()) {
    problems.push_back("unknown request code \"" + code + "\"");
    backcode = "000004";
  } else {
    std::vector<std::string> expected{"requestype"};
    for (const AppField& field : kind.leadingFields) expected.push_back(field.name);
    expected.push_back("mchnitid");
    for (const AppField& field : kind.fields) expected.push_back(field.name);
    expected.push_back("verifystring");
    std::vector<std::string> received;
    for (const auto& field : form.fields) received.push_back(field.first);
    // Compares names, order and count together, so duplicates and extra fields fail too. Equality
    // is also what makes the positional access to form.fields below stay in range.
    if (received != expected) {
      problems.push_back(code + ": fields " + Names(received) + ", expected " + Names(expected));
      backcode = "000004";
    } else if (keys == nullptr) {
      problems.push_back(code + ": unknown mchnitid \"" + form.Get("mchnitid") + "\"");
      backcode = "000001";
    } else {
      // The merchant id is signed right after the code, although leading fields are sent before
      // it. For UTLG the text is "UTLG", mchnitid, loginname, password, then signKey1.
      std::string signedText = code + keys->mchnitid;
      // Position 0 is requestype. The index advances for unsigned fields as well, to stay in step
      // with the form.
      std::size_t index = 1;
      for (const AppField& field : kind.leadingFields) {
        if (field.isSigned) signedText += form.fields[index].second;
        ++index;
      }
      ++index;  // mchnitid
      for (const AppField& field : kind.fields) {
        if (field.isSigned) signedText += form.fields[index].second;
        ++index;
      }
      if (form.Get("verifystring") != Md5Hex(signedText + keys->signKey1)) {
        problems.push_back(code + ": wrong verifystring");
        backcode = "000003";
      } else {
        reply = kind.answer(form);
        backcode = reply.backcode;
      }
    }
  }
  for (std::string& problem : problems) AddProblem(std::move(problem));
  // Replies to an unknown merchant are signed too, with the release keys.
  if (keys == nullptr) keys = &release_;

  AppFault fault;
  std::string faultValue;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    faultValue = faultValue_;
  }
  std::string type = kind.replyType;
  std::string echo = code;
  // Replaced before signing, so the reply carries the fault's code under a matching signature.
  // Elements from a successful answer stay in the reply.
  if (fault == AppFault::ErrorCode) backcode = faultValue;
  if (fault == AppFault::WrongType) type = faultValue;
  if (fault == AppFault::WrongEcho) echo = faultValue.empty() ? "XXXX" : faultValue;

  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cupMobile";
  // WrongType with an empty value still writes the attribute, as type="".
  if (!type.empty() || fault == AppFault::WrongType) body += " type=\"" + SimXmlEscape(type) + "\"";
  body += ">" + Element("backcode", backcode) + Element("requestype", echo);
  for (const auto& [name, value] : reply.elements) body += Element(name, value);
  body += reply.rawXml;
  if (kind.signedReply) {
    // Signs the code received, not the echo, so WrongEcho leaves the signature matching the
    // request. A refused login signs "UTLG000013" plus signKey1, since that answer has no signed
    // values.
    std::string signedText = code + backcode;
    for (const std::string& value : reply.signedValues) signedText += value;
    std::string signature = Md5Hex(signedText + keys->signKey1);
    if (fault == AppFault::BadSignature) signature = Spoil(signature);
    body += Element("verifystring", signature);
  }
  body += "</cupMobile>";
  return Deliver(std::move(body));
}

SimHttpReply AppServerSim::HandleBillStates(const SimHttpRequest& request) {
  if (request.method != "POST") AddProblem("bill state: method " + request.method + " is not POST");
  const AppForm form = SplitForm(request.body);
  const std::vector<std::string> expected{"merid", "orderid", "userid", "posid", "chargeamt", "cityid", "sign"};
  std::vector<std::string> received;
  for (const auto& field : form.fields) received.push_back(field.first);
  const KeySet* keys = KeysOf(form.Get("merid"));
  std::string messagecode = "000000";
  if (received != expected) {
    AddProblem("bill state: fields " + Names(received) + ", expected " + Names(expected));
    messagecode = "000004";
  } else if (keys == nullptr) {
    AddProblem("bill state: unknown merid \"" + form.Get("merid") + "\"");
    // The order id comes first in the signed text, although merid is the first field of the form.
    // The request is signed with signKey1, the reply below with signKey2.
    messagecode = "000001";
  } else if (form.Get("sign") != Md5Hex(form.Get("orderid") + form.Get("merid") + form.Get("userid") +
                                        form.Get("posid") + form.Get("chargeamt") + form.Get("cityid") +
                                        keys->signKey1)) {
    AddProblem("bill state: wrong sign");
    messagecode = "000003";
  }
  if (keys == nullptr) keys = &release_;

  const std::string orderid = form.Get("orderid");
  std::string state = kUnpaidState;
  AppFault fault;
  std::string faultValue;
  {
    std::lock_guard lock(mutex_);
    const auto it = orderStates_.find(orderid);
    // The state is looked up even when a check failed, so an error reply also carries the order's
    // state.
    if (it != orderStates_.end()) state = it->second;
    fault = fault_;
    faultValue = faultValue_;
  }
  if (fault == AppFault::ErrorCode) messagecode = faultValue;
  std::string answered = orderid;
  // The other order's id and the paid state are set before signing, so the signature matches and
  // the reply can be told apart by its order id alone.
  if (fault == AppFault::OtherOrder) {
    answered = faultValue;
    state = kPaidState;
  }
  std::string sign = Md5Hex(keys->mchnitid + messagecode + answered + state + keys->signKey2);
  if (fault == AppFault::BadSignature) sign = Spoil(sign);
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<out>" + Element("messagecode", messagecode) +
                     Element("orderid", answered) + Element("orderstates", state) + Element("sign", sign) + "</out>";
  return Deliver(std::move(body));
}

SimHttpReply AppServerSim::Deliver(std::string body) const {
  AppFault fault;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
  }
  SimHttpReply reply;
  reply.contentType = "text/xml;charset=UTF-8";
  reply.body = std::move(body);
  // Faults already applied by the handlers, such as ErrorCode and BadSignature, fall through to
  // default and leave the reply as it is.
  switch (fault) {
    case AppFault::HtmlPage:
      reply = {500, "text/html", kHtmlPage};
      break;
    case AppFault::CutHtmlPage:
      reply = {500, "text/html", std::string(kHtmlPage).substr(0, std::string(kHtmlPage).size() / 2)};
      break;
    case AppFault::CutXml:
      // The last "</" starts the root's closing tag, which both callers append at the end, so
      // rfind cannot miss.
      reply.body.erase(reply.body.rfind("</"));
      break;
    case AppFault::MinusOne:
      reply.body = "-1";
      break;
    case AppFault::CutConnection:
      reply.delivery = SimHttpReply::Delivery::Cut;
      // The body stays whole while sentBytes is half its size, rounded down: 301 bytes give 150.
      reply.sentBytes = reply.body.size() / 2;
      break;
    case AppFault::Stall:
      reply.delivery = SimHttpReply::Delivery::Stall;
      reply.sentBytes = reply.body.size() / 2;
      break;
    case AppFault::ServerErrorStatus:
      reply.status = 500;
      break;
    default:
      break;
  }
  return reply;
}

}  // namespace sim
