#pragma once
// Values that go into a form unencoded. The server signs and reads them as
// sent, so they cannot be percent-encoded; a value holding "&", "=" or a
// control byte would add or change form fields and is refused instead.
#include <string>

// True when `value` can be sent unencoded.
bool IsPlainFormValue(const std::string& value);

// Returns `value` when it can be sent unencoded; else throws
// MyRunTimeError(850001) and nothing is sent.
const std::string& PlainFormValue(const std::string& value);
