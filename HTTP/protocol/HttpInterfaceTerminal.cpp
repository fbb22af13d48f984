/*
 * Exported terminal calls, working on the one object that ThePosTerminal returns. Members without
 * a result throw through GuardExport; those returning a bool or a number use GuardResult, so their
 * fallback value can also mean that the query itself failed. ReleaseTerminal is the common way to
 * close the terminal and serves the card operations too.
 */
#include <mutex>

#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/TerminalRelease.h"
#include "terminal/PosTerminal.h"
#include "terminal/ReaderEnum.h"
#include "terminal/SCardService.h"

void HttpInterface::ConnectReader() {
  GuardExport([] {
    PosTerminal& terminal = ThePosTerminal();
    // A terminal that is already initialised is left as it is, so a repeated call does not connect
    // again.
    if (!terminal.PosInitSuccess()) terminal.ConnectPos();
  });
}

void ReleaseTerminal() {
  PosTerminal& terminal = ThePosTerminal();
  // Tested first without the lock, so that a call with nothing to close does not wait for a worker
  // holding it.
  if (!terminal.PosInitSuccess() || terminal.DevicePath().empty()) return;
  std::lock_guard lock(terminal.Lock());
  // Closed by another worker meanwhile: nothing left to do.
  if (terminal.PosInitSuccess()) terminal.ClosePos();
}

void HttpInterface::DisConnectReader() {
  GuardExport([] { ReleaseTerminal(); });
}

void HttpInterface::GetPosID(CString& posId) {
  GuardExport([&] {
    const int status = ThePosTerminal().GetPosStatus();
    if (status != 0) throw MyRunTimeError(status);
    posId = g_strPosid.Get();
    // Reached only after a successful read: a status other than 0 throws above and leaves the
    // terminal unreleased here.
    DisConnectReader();
  });
}

int HttpInterface::GetPosNum() {
  return GuardResult(0, [] {
    std::vector<std::string> readers;
    const PosTerminal& terminal = ThePosTerminal();
    EnumReaders(readers, terminal.Config(), terminal.Enumerator());
    return static_cast<int>(readers.size());
  });
}

void HttpInterface::GetPosVector(std::vector<std::string>& readers) {
  GuardExport([&] {
    const PosTerminal& terminal = ThePosTerminal();
    EnumReaders(readers, terminal.Config(), terminal.Enumerator());
  });
}

bool HttpInterface::IsReaderRemove() {
  return GuardResult(false, [] {
    PosTerminal& terminal = ThePosTerminal();
    bool found = false;
    const bool checked = CheckReaderPresent(terminal.DevicePath(), found, terminal.Config(), terminal.Enumerator());
    // Absence counts only when the check itself worked; a failed check gives false, the same
    // answer as a reader still present.
    return checked && !found;
  });
}

bool HttpInterface::HasReader() {
  return GuardResult(false, [] { return ThePosTerminal().HasReader(); });
}

bool HttpInterface::ResOk() {
  return GuardResult(false, [] { return ThePosTerminal().ResOk(); });
}

bool HttpInterface::PosInitSuccess() {
  return GuardResult(false, [] { return ThePosTerminal().PosInitSuccess(); });
}

bool HttpInterface::PosInWork() {
  return GuardResult(false, [] { return ThePosTerminal().PosInWork(); });
}

bool HttpInterface::IsOldVerPos() {
  return GuardResult(false, [] { return ThePosTerminal().IsOldVerPos(); });
}

long HttpInterface::GetErrCode() {
  return GuardResult(0L, [] { return static_cast<long>(ThePosTerminal().ReaderStatus()); });
}

void HttpInterface::ServiceRestart() {
  // The leading :: picks the free function; without it the name would resolve to this member.
  GuardExport([] { ::ServiceRestart(); });
}

bool HttpInterface::PosInUpdate() {
  return GuardResult(false, [] { return ThePosTerminal().PosInUpdate(); });
}

int HttpInterface::Update() {
  // An exception on the way comes back as -2.
  return GuardResult(-2, [] { return ThePosTerminal().UpdateFirmware(); });
}
