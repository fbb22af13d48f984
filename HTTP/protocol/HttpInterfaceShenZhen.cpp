// The card exports for Shenzhen cards, read and loaded by the front-end's
// command scripts.
#include <optional>
#include <string>

#include "city/CommCity.h"
#include "city/ResultRecord.h"
#include "city/RecordThreads.h"
#include "protocol/CardSession.h"
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "terminal/PosTerminal.h"

namespace {

// The load after the amount check. A refused load saves and sends the
// outcome "2" and throws. Once granted, a script or credit failure still
// saves and sends the record and releases everything before it is thrown.
void LoadByScript(CommCity& city, double amount) {
  try {
    city.DoLoad();
  } catch (const MyRunTimeError&) {
    SaveAndSendResult(city, false);
    throw;
  }
  std::optional<MyRunTimeError> writeError;
  try {
    RunScriptPasses(city, amount);
    city.CPULoad();
    city.m_bWritten = 1;
  } catch (const MyRunTimeError& error) {
    writeError = error;
  }
  SettleLoad(city, false, writeError);
}

}  // namespace

void HttpInterface::SZReadCardInfo(CString& cardNo, double& balance, std::string action, double amount) {
  GuardExport([&] {
    CommCity& city = CurrentCity();
    OpenTerminalForCard();
    city.FindCard();
    if (!g_bCpuCard) throw MyRunTimeError(840002);
    PosTerminal& terminal = ThePosTerminal();
    terminal.ClearDisplay();
    try {
      city.QueryCard(action);
    } catch (const MyRunTimeError& error) {
      if (std::string(error.what()) != "需要锁卡") throw;
      SZLockCard();
      throw MyRunTimeError(std::string("011007"));
    }
    RunScriptPasses(city, amount);
    city.GetCPUCardInfo();
    if (action != "5") city.ShowAmount(amount);
    terminal.ShowBalance(city.m_Blance);
    terminal.SignalSuccess();
    if (action == "5") EndCardSession();
    city.GetCardInfo(cardNo, balance);
  });
}

void HttpInterface::SZReloadDebit_Before(std::string, const double&) {
  GuardExport([] { CurrentCity().PreLoadCheck(); });
}

void HttpInterface::SZReloadDebit_after(std::string, const double& amount) {
  GuardExport([&] { LoadByScript(CurrentCity(), amount); });
}

void HttpInterface::SZReloadDebit(std::string, const double& amount, tagBuCZResponse& order) {
  GuardExport([&] {
    CommCity& city = CurrentCity();
    TakeUnfinishedOrder(city, order);
    city.PreLoadCheck();
    LoadByScript(city, amount);
  });
}

void HttpInterface::SZLockCard() {
  GuardExport([] {
    CommCity& city = CurrentCity();
    city.SZLockCard();
    RunScriptPasses(city, 0);
    EndCardSession();
  });
}
