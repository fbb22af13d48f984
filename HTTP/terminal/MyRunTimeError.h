#pragma once
// The two exception classes of the library. They carry only the GBK text the
// user is shown; the text is chosen from the code at construction.
#include <stdexcept>
#include <string>

#include "HttpExport.h"

class HTTP_API MyRunTimeError : public std::runtime_error {
 public:
  // A local code of the library (1 to 17, or a client code 800001 to 860006).
  explicit MyRunTimeError(int code);
  // A six-character result code of the card front-end.
  explicit MyRunTimeError(const std::string& code);
  MyRunTimeError(const MyRunTimeError&) = default;
  MyRunTimeError& operator=(const MyRunTimeError&) = default;
  ~MyRunTimeError() override;

 protected:
  struct Text {
    std::string value;
  };
  explicit MyRunTimeError(Text text) : std::runtime_error(text.value) {}
};

// A result code of the application server (registration, SMS, login, device
// binding, client version).
class HTTP_API PhoneRunTimeError : public MyRunTimeError {
 public:
  explicit PhoneRunTimeError(const std::string& code);
  PhoneRunTimeError(const PhoneRunTimeError&) = default;
  PhoneRunTimeError& operator=(const PhoneRunTimeError&) = default;
};
