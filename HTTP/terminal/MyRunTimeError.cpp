/*
 * Builds exceptions whose message is looked up from the code; the argument's type selects the
 * lookup.
 */
#include "terminal/MyRunTimeError.h"

#include "terminal/ErrorText.h"

MyRunTimeError::MyRunTimeError(int code) : std::runtime_error(GetLocalErrorText(code)) {}

MyRunTimeError::MyRunTimeError(const std::string& code) : std::runtime_error(GetServerErrorText(code)) {}

MyRunTimeError::~MyRunTimeError() = default;

// The Text wrapper selects the protected constructor; a bare string would be taken for a server
// code and looked up again.
PhoneRunTimeError::PhoneRunTimeError(const std::string& code) : MyRunTimeError(Text{GetPhoneErrorText(code)}) {}
