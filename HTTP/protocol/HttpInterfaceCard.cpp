#include "protocol/HttpInterface.h"

// Card operations: not built yet.
void HttpInterface::ChangeCity(CString) { throw MyRunTimeError(850002); }
void HttpInterface::ReadCardInfo(CString&, double&, std::string, double) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit_Before(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit_After(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit(std::string, const double&, tagBuCZResponse&) { throw MyRunTimeError(850002); }
double HttpInterface::GetResult() { throw MyRunTimeError(850002); }
void HttpInterface::Jump2Bank(CString&) { throw MyRunTimeError(850002); }
bool HttpInterface::queryBillStates(CString&) { throw MyRunTimeError(850002); }
void HttpInterface::DisConnectServer() { throw MyRunTimeError(850002); }
void HttpInterface::SZReadCardInfo(CString&, double&, std::string, double) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit_Before(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit_after(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit(std::string, const double&, tagBuCZResponse&) { throw MyRunTimeError(850002); }
void HttpInterface::SZLockCard() { throw MyRunTimeError(850002); }
