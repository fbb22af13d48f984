#include "terminal/ErrorText.h"

// Placeholder tables until the full texts land.
std::string GetLocalErrorText(int) { return "其它未定义错误"; }
std::string GetServerErrorText(const std::string& code) { return "未知错误，错误码" + code; }
std::string GetCardCompanyErrorText(const std::string& code) { return "未知错误，错误码" + code; }
std::string GetLoadHostErrorText(const std::string& code) { return "未知错误，错误码" + code; }
std::string GetClientErrorText(const std::string& code) { return "未知错误，错误码" + code; }
std::string GetPhoneErrorText(const std::string& code) { return "未知错误，错误码" + code; }
void SetCardSystemCodeSource(std::function<std::string()>) {}
