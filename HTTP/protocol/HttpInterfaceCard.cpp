#include <cstdlib>

#include "city/CityFactory.h"
#include "city/CommCity.h"
#include "city/SocketComm.h"
#include "protocol/BillState.h"
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/TerminalRelease.h"
#include "terminal/PosTerminal.h"

namespace {

// The current card object; after the library's unload there is none.
CommCity& CurrentCity() {
  if (!g_CurrentCity) throw MyRunTimeError(850002);
  return *g_CurrentCity;
}

}  // namespace

void HttpInterface::ChangeCity(CString cityName) {
  GuardExport([&] { ChangeCityObject(cityName); });
}

double HttpInterface::GetResult() {
  return GuardExport([] { return std::strtod(CurrentCity().m_afterBlance.c_str(), nullptr) / 100; });
}

void HttpInterface::Jump2Bank(CString& url) {
  GuardExport([&] { url = CurrentCity().Jump2Bank(); });
}

bool HttpInterface::queryBillStates(CString&) {
  return GuardExport([] {
    const CommCity& city = CurrentCity();
    return QueryBillState(city.QueryBillStates(), city.m_OrderID);
  });
}

void HttpInterface::DisConnectServer() {
  GuardExport([] {
    CloseServerSocket();
    PosTerminal& terminal = ThePosTerminal();
    terminal.SendC7();
    terminal.SignalFailure();
    ReleaseTerminal();
  });
}

// Card reads and loads: not built yet.
void HttpInterface::ReadCardInfo(CString&, double&, std::string, double) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit_Before(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit_After(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::ReloadDebit(std::string, const double&, tagBuCZResponse&) { throw MyRunTimeError(850002); }
void HttpInterface::SZReadCardInfo(CString&, double&, std::string, double) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit_Before(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit_after(std::string, const double&) { throw MyRunTimeError(850002); }
void HttpInterface::SZReloadDebit(std::string, const double&, tagBuCZResponse&) { throw MyRunTimeError(850002); }
void HttpInterface::SZLockCard() { throw MyRunTimeError(850002); }
