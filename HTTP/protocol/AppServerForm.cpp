/*
 * Collects the fields of a request and turns them into a signed form body.
 */
#include "protocol/AppServerForm.h"

#include "protocol/ProtocolSettings.h"
#include "terminal/CommonFunc.h"

AppServerForm::AppServerForm(std::string requestCode) : m_strRequestCode(std::move(requestCode)) {}

AppServerForm& AppServerForm::Add(std::string name, std::string value, bool isSigned) {
  m_fields.push_back({std::move(name), std::move(value), isSigned, false});
  return *this;
}

AppServerForm& AppServerForm::AddBeforeMerchant(std::string name, std::string value, bool isSigned) {
  m_fields.push_back({std::move(name), std::move(value), isSigned, true});
  return *this;
}

std::string AppServerForm::Body() const {
  // Read once, so the value sent and the value signed are the same even if the setting changes
  // meanwhile.
  const std::string merchant = g_strMchnitid.Get();
  std::string signedText = m_strRequestCode + merchant;
  std::string leading;
  std::string trailing;
  for (const Field& field : m_fields) {
    (field.beforeMerchant ? leading : trailing) += "&" + field.name + "=" + field.value;
    // Position in the body plays no part here: with code C, merchant M, a signed value 1 and an
    // unsigned value 2, the text hashed is C, M, 1 and the key.
    if (field.isSigned) signedText += field.value;
  }
  signedText += g_strSignKey1.Get();
  return "requestype=" + m_strRequestCode + leading + "&mchnitid=" + merchant + trailing +
         "&verifystring=" + MD5Hex(signedText);
}
