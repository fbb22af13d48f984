#pragma once
// The input checks that several pages share, as plain rules: each returns the
// message to show (GBK), or an empty text when the input passes. Every length
// is counted in bytes of the GBK text, so a Chinese character counts 2.
#include <string>
#include <string_view>

// At least 6 bytes.
std::string PasswordProblem(std::string_view gbk);
std::string NewPasswordProblem(std::string_view gbk);
// Exactly 6 bytes; the digits are not tested.
std::string PostcodeProblem(std::string_view gbk);
// Empty, or holding a byte other than a blank; `label` leads the message.
std::string AllBlankProblem(std::string_view gbk, std::string_view label);
// An area code of 3 or 4 bytes starting with "0", a "-", and 7 or 8 bytes.
std::string PhoneNumberProblem(std::string_view gbk);
