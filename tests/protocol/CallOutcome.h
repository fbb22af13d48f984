#pragma once
// What a library call ended with, as one comparable text.
#include <string>

#include "terminal/MyRunTimeError.h"

namespace protocol_test {

// "returned", or the exception's class and text.
template <class Call>
std::string Outcome(Call&& call) {
  try {
    call();
    return "returned";
  } catch (const PhoneRunTimeError& error) {
    return std::string("PhoneRunTimeError:") + error.what();
  } catch (const MyRunTimeError& error) {
    return std::string("MyRunTimeError:") + error.what();
  }
}

inline std::string Phone(const std::string& text) { return "PhoneRunTimeError:" + text; }
inline std::string Local(const std::string& text) { return "MyRunTimeError:" + text; }

}  // namespace protocol_test
