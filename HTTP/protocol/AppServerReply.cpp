/*
 * Parses the application server's XML replies and turns each failed check into the exception shown
 * to the user. PostAppServerForm sends a form and returns the parsed document; the caller then
 * tests the result code, the echo of its request and the signature. Values are looked up afresh at
 * each call, and a missing element reads as empty text.
 */
#include "protocol/AppServerReply.h"

#include "protocol/AppServerForm.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"
#include "terminal/MyRunTimeError.h"

namespace {
constexpr const char* kRoot = "cupMobile";
constexpr const char* kSuccess = "000000";
}  // namespace

void RaiseReplyError(const std::string& backcode, const pugi::xml_document& document) {
  // A code from the server wins over the other two cases, which apply only when the code is
  // missing or empty.
  if (!backcode.empty()) throw PhoneRunTimeError(backcode);
  if (document.child("html")) throw MyRunTimeError(3);
  throw MyRunTimeError(1);
}

AppServerReply AppServerReply::Parse(const std::string& text) {
  AppServerReply reply;
  const pugi::xml_parse_result result =
      reply.m_document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!result) throw MyRunTimeError(1);
  return reply;
}

pugi::xml_node AppServerReply::Root() const { return m_document.child(kRoot); }

// pugixml answers calls on an empty node with another empty node or "", so no step here needs a
// null test.
std::string AppServerReply::Value(const char* name) const { return Root().child(name).child_value(); }

std::string AppServerReply::Type() const { return Root().attribute("type").value(); }

std::string AppServerReply::CheckBackcode() const {
  std::string backcode = Value("backcode");
  if (backcode != kSuccess) RaiseReplyError(backcode, m_document);
  return backcode;
}

void AppServerReply::CheckTypeAndEcho(const std::string& typeName, const std::string& requestCode) const {
  if (Type() != typeName) throw MyRunTimeError(2);
  CheckEcho(requestCode);
}

void AppServerReply::CheckEcho(const std::string& requestCode) const {
  if (Value("requestype") != requestCode) throw MyRunTimeError(2);
}

void AppServerReply::CheckSignature(const std::string& requestCode, const std::string& backcode,
                                    std::initializer_list<std::string> values) const {
  std::string signedText = requestCode + backcode;
  // The values are joined without separators, so the caller must list them in the order the server
  // signs them.
  for (const std::string& value : values) signedText += value;
  signedText += g_strSignKey1.Get();
  if (Value("verifystring") != MD5Hex(signedText)) throw MyRunTimeError(2);
}

AppServerReply PostAppServerForm(const std::string& action, const std::string& body) {
  return AppServerReply::Parse(HttpPost(BuildRequestUrl(action), body));
}

AppServerReply PostAppServerForm(const std::string& action, const AppServerForm& form) {
  return PostAppServerForm(action, form.Body());
}
