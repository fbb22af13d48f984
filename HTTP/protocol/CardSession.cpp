/*
 * Steps that the card exports share, all working on the one current card object and the one
 * terminal. A load closes through SettleLoad, which saves the record, shows the outcome and ends
 * the session in that order, and reports failure only after that, so the terminal is not left open
 * by the throw.
 */
#include "protocol/CardSession.h"

#include "city/CommCity.h"
#include "city/RecordThreads.h"
#include "city/ResultRecord.h"
#include "city/SocketComm.h"
#include "protocol/HttpInterface.h"
#include "protocol/TerminalRelease.h"
#include "terminal/MyRunTimeError.h"
#include "terminal/PosTerminal.h"

CommCity& CurrentCity() {
  if (!g_CurrentCity) throw MyRunTimeError(850002);
  return *g_CurrentCity;
}

void OpenTerminalForCard() {
  PosTerminal& terminal = ThePosTerminal();
  const int status = terminal.GetPosStatus();
  if (status != 0) throw MyRunTimeError(status);
  if (terminal.IsOldVerPos()) {
    const bool updating = terminal.EnterUpdate();
    ReleaseTerminal();
    throw MyRunTimeError(updating ? 15 : 6);
  }
}

void EndCardSession() {
  CloseServerSocket();
  ThePosTerminal().SendC7();
  ReleaseTerminal();
}

void SaveAndSendResult(CommCity& city, bool quick) {
  city.ConfirmResult();
  if (!SendPendingResult(quick)) StartResendResultThread();
}

void SettleLoad(CommCity& city, bool quick, const std::optional<MyRunTimeError>& writeError) {
  SaveAndSendResult(city, quick);
  const bool loaded = ShowLoadOutcome(city);
  EndCardSession();
  // The outcome counts for more than a recorded write error: when the card proves loaded,
  // writeError is dropped.
  if (loaded) return;
  if (writeError) throw *writeError;
  throw MyRunTimeError(11);
}

bool ShowLoadOutcome(const CommCity& city) {
  PosTerminal& terminal = ThePosTerminal();
  terminal.ClearBalance();
  terminal.ShowBalance(city.m_afterBlance);
  // ConfirmResult leaves m_bWritten set only for the outcome "1".
  const bool loaded = city.m_bWritten != 0;
  if (loaded) {
    terminal.SignalSuccess();
  } else {
    terminal.SignalFailure();
  }
  return loaded;
}

void RunScriptPasses(CommCity& city, double amount) {
  // The flag is tested only after the script has run and its answers are sent, so at least one
  // pass takes place. A flag that arrives in the 64th pass still returns normally.
  for (int pass = 0; pass < kMaxScriptPasses; ++pass) {
    city.SZExecuteScript();
    city.RequestLoad(amount);
    if (city.m_ScriptFlag == "FFFFFFFFFF") return;
  }
  throw MyRunTimeError(13);
}

void TakeUnfinishedOrder(CommCity& city, const tagBuCZResponse& order) {
  city.m_Action.assign(1, '8');  // not = "8": GCC 12 warns falsely (-Wrestrict) on that inlined copy
  city.m_BuCardFaceNo = order.cardmianhao;
  city.m_BuOrderFlagID = order.orderflagid;
  city.m_BuOrderID = order.orderid;
}
