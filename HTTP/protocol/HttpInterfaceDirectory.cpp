#include "protocol/HttpInterface.h"

// Province and city directory: not built yet.
std::map<CString, CString> HttpInterface::GetMapCityInfo() { throw MyRunTimeError(850002); }
std::map<CString, CString> HttpInterface::GetMapProv() { throw MyRunTimeError(850002); }
std::map<CString, CString> HttpInterface::GetCityInProv(CString) { throw MyRunTimeError(850002); }
CString HttpInterface::GetCityName(CString) { throw MyRunTimeError(850002); }
