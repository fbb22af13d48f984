#pragma once
// The message tables of the library's error codes. Each function returns a
// new string holding the GBK text the user is shown; none fails on any code,
// and all may be called from any thread.
#include <functional>
#include <string>

// Local codes 1-17 and the client codes 800001-860006; a code without a row
// gives "其它未定义错误".
std::string GetLocalErrorText(int code);
// Result codes of the card front-end. Codes without a row of their own go on
// by prefix: "012" card company, "020" load host, "8" client code book. The
// others, like every miss of the functions below, give "未知错误，错误码"
// followed by the code as received. Rows that depend on the card system read
// the current card-system code (see SetCardSystemCodeSource).
std::string GetServerErrorText(const std::string& code);
std::string GetCardCompanyErrorText(const std::string& code);
std::string GetLoadHostErrorText(const std::string& code);
std::string GetClientErrorText(const std::string& code);
// Result codes of the application server.
std::string GetPhoneErrorText(const std::string& code);

// The card-system code (m_Yktno) of the current card object, read when a
// server error text is built. The card layer installs its source; until then,
// or after an empty function, it is empty. The source may be replaced from any
// thread; it is called without any lock of this module held. An exception
// from it counts as an empty code.
void SetCardSystemCodeSource(std::function<std::string()> source);
