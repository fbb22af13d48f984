#pragma once
// The XML reply of an account or list request, and its checks. A request
// builder calls them in this order:
//
//   AppServerReply reply = PostAppServerForm(kIndividualManagerAction, form);
//   const std::string backcode = reply.CheckBackcode();
//   reply.CheckTypeAndEcho(typeName, code);       // or CheckEcho(code)
//   ... read its values ...
//   reply.CheckSignature(code, backcode, {values the request names});
//
// Every check throws the exception the user is shown; none returns on failure.
#include <initializer_list>
#include <string>

#include <pugixml.hpp>

class AppServerForm;

// A failed reply: PhoneRunTimeError(backcode) when `backcode` is not empty;
// else MyRunTimeError(3) when `document` has a top-level element "html" (an
// error page); else MyRunTimeError(1).
[[noreturn]] void RaiseReplyError(const std::string& backcode, const pugi::xml_document& document);

class AppServerReply {
 public:
  // Parses a reply text, its encoding taken from its first bytes. A text that
  // is not one whole XML document (a reply cut short included) throws
  // MyRunTimeError(1): a partial document is never read.
  static AppServerReply Parse(const std::string& text);

  AppServerReply(AppServerReply&&) = default;
  AppServerReply& operator=(AppServerReply&&) = default;

  const pugi::xml_document& Document() const { return m_document; }
  // The root element cupMobile (an empty node when there is none).
  pugi::xml_node Root() const;
  // The text of the first text or CDATA child of cupMobile/`name`; empty when
  // the element is missing.
  std::string Value(const char* name) const;
  // The attribute "type" of cupMobile; empty when missing.
  std::string Type() const;

  // Returns backcode when it is exactly "000000"; else RaiseReplyError.
  std::string CheckBackcode() const;
  // The type attribute equals `typeName` and requestype equals `requestCode`,
  // byte for byte; else MyRunTimeError(2).
  void CheckTypeAndEcho(const std::string& typeName, const std::string& requestCode) const;
  // requestype equals `requestCode`; else MyRunTimeError(2).
  void CheckEcho(const std::string& requestCode) const;
  // verifystring equals MD5Hex(requestCode + backcode + values +
  // g_strSignKey1); else MyRunTimeError(2).
  void CheckSignature(const std::string& requestCode, const std::string& backcode,
                      std::initializer_list<std::string> values) const;

 private:
  AppServerReply() = default;
  pugi::xml_document m_document;
};

// Posts `body` to `action` (BuildRequestUrl, HttpPost) and parses the reply.
// Throws as HttpPost and AppServerReply::Parse do; a "-1" from HttpPost (no
// address) is MyRunTimeError(1).
AppServerReply PostAppServerForm(const std::string& action, const std::string& body);
AppServerReply PostAppServerForm(const std::string& action, const AppServerForm& form);
