#pragma once
// The message tables of the library's error codes. Each function returns the
// GBK text the user is shown; none fails on any code.
#include <functional>
#include <string>

// Local codes 1-17 and the client codes 800001-860006.
std::string GetLocalErrorText(int code);
// Result codes of the card front-end; the card-system dependent rows read the
// current card system code (see SetCardSystemCodeSource).
std::string GetServerErrorText(const std::string& code);
std::string GetCardCompanyErrorText(const std::string& code);
std::string GetLoadHostErrorText(const std::string& code);
std::string GetClientErrorText(const std::string& code);
// Result codes of the application server.
std::string GetPhoneErrorText(const std::string& code);

// The card-system code of the current card object, read when a server error
// text is built. The card layer installs its source; until then it is empty.
void SetCardSystemCodeSource(std::function<std::string()> source);
