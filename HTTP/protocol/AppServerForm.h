#pragma once
// The signed form of one account or list request:
//
//   "requestype=" code ["&" field "=" value ...] "&mchnitid=" g_strMchnitid
//   {"&" field "=" value} "&verifystring=" MD5Hex(code + g_strMchnitid +
//   signed values in the order they were added + g_strSignKey1)
//
// Values are sent as given: the request builder encodes or hashes them first,
// and a signed value is signed in that same form.
#include <string>
#include <vector>

class AppServerForm {
 public:
  explicit AppServerForm(std::string requestCode);

  // A field after mchnitid.
  AppServerForm& Add(std::string name, std::string value, bool isSigned = true);
  // A field between the request code and mchnitid (the SMS request's
  // tradetype). Its value is signed after g_strMchnitid, like any other.
  AppServerForm& AddBeforeMerchant(std::string name, std::string value, bool isSigned = true);

  const std::string& RequestCode() const { return m_strRequestCode; }
  // The whole body, with g_strMchnitid and g_strSignKey1 as they are now.
  std::string Body() const;

 private:
  struct Field {
    std::string name;
    std::string value;
    bool isSigned;
    bool beforeMerchant;
  };

  std::string m_strRequestCode;
  std::vector<Field> m_fields;
};
