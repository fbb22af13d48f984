#include <cstdlib>
#include <optional>
#include <string>

#include "city/CityFactory.h"
#include "city/CommCity.h"
#include "city/SocketComm.h"
#include "protocol/BillState.h"
#include "protocol/CardSession.h"
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/TerminalRelease.h"
#include "terminal/PosTerminal.h"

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

namespace {

// Card system 312000 reads the trade record first and asks for the load
// before the purse is initialised.
void PrepareCpuLoad(CommCity& city, const std::string& action, double amount) {
  const bool askFirst = city.m_Yktno == "312000";
  if (askFirst) city.ReadTradeRecord();
  city.QueryCard(action);
  if (askFirst) {
    city.GetCPUCardInfo();
    city.RequestLoad(amount);
  }
  city.InitLoad(amount);
}

// The card write after a granted load, the reads after it, the final record
// sent at once (or left to the resend thread), and everything released. A
// load that did not reach the card throws after the release: the write's own
// error, or 11 when the balance after does not show the load.
void WriteAndSettle(CommCity& city) {
  std::optional<MyRunTimeError> writeError;
  try {
    if (g_bCpuCard) {
      city.CPULoad();
    } else {
      city.M1Load();
      // Some cities' M1 writes never confirm: every packet went through, so
      // the balance read back after the write decides the outcome.
      if (!city.m_LoadData.empty()) city.m_bWritten = 1;
    }
  } catch (const MyRunTimeError& error) {
    writeError = error;
  }
  try {
    if (g_bCpuCard || city.m_Cityno != "1592") city.GetAfterBalance();
    city.GetAfterCardInfo();
  } catch (const MyRunTimeError&) {
  }
  SettleLoad(city, true, writeError);
}

}  // namespace

void HttpInterface::ReadCardInfo(CString& cardNo, double& balance, std::string action, double amount) {
  GuardExport([&] {
    CommCity& city = CurrentCity();
    OpenTerminalForCard();
    PosTerminal& terminal = ThePosTerminal();
    terminal.ClearDisplay();
    city.FindCard();
    if (g_bCpuCard) {
      if (g_nCardKind == 4) throw MyRunTimeError(840003);
      city.GetCPUCardInfo();
    } else {
      city.ReadM1Card();
      city.QueryCard(action);
      city.GetM1CardInfo();
      try {
        city.RequestLoad(amount);
      } catch (const MyRunTimeError& error) {
        // The front-end answers a broken M1 card with the blocks to repair.
        const std::string text = error.what();
        if (text == "M1读卡异常，请联系通卡公司！") {
          city.SendM1Blocks(true);
        } else if (text == "M1写卡异常，请联系通卡公司！") {
          city.SendM1Blocks(false);
        } else {
          throw;
        }
        city.GetM1CardInfo();
      }
    }
    if (action != "5") city.ShowAmount(amount);
    terminal.ShowBalance(city.m_Blance);
    terminal.SignalSuccess();
    if (action == "5") EndCardSession();
    city.GetCardInfo(cardNo, balance);
  });
}

void HttpInterface::ReloadDebit_Before(std::string action, const double& amount) {
  GuardExport([&] {
    CommCity& city = CurrentCity();
    if (g_bCpuCard) PrepareCpuLoad(city, action, amount);
    city.PreLoadCheck();
    city.ConfirmResult();  // provisional: outcome "2" until the card is written
  });
}

void HttpInterface::ReloadDebit_After(std::string, const double&) {
  GuardExport([] {
    CommCity& city = CurrentCity();
    city.DoLoad();
    WriteAndSettle(city);
  });
}

void HttpInterface::ReloadDebit(std::string action, const double& amount, tagBuCZResponse& order) {
  GuardExport([&] {
    CommCity& city = CurrentCity();
    if (g_bCpuCard) PrepareCpuLoad(city, action, amount);
    TakeUnfinishedOrder(city, order);
    city.PreLoadCheck();
    city.ConfirmResult();
    city.DoLoad();
    WriteAndSettle(city);
  });
}
