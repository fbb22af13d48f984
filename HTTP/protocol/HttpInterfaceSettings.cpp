#include "protocol/HttpInterface.h"

// Library settings and services: not built yet.
void HttpInterface::SetType(int) {}
void HttpInterface::SetDllVer(const std::string&) { throw MyRunTimeError(850002); }
void HttpInterface::StrTest() { throw MyRunTimeError(850002); }
void HttpInterface::StrRelease() { throw MyRunTimeError(850002); }
bool HttpInterface::Printer(CString) { return false; }
bool HttpInterface::DownloadFile(const std::string&, const std::string&) { return false; }
