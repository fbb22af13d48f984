#pragma once
// Steps shared by the card exports: the current card object, the terminal
// check that opens a card operation, the end of one, and the load's close.
#include <optional>
#include <string>

#include "terminal/MyRunTimeError.h"

class CommCity;
struct tagBuCZResponse;

// The current card object; MyRunTimeError(850002) when there is none.
CommCity& CurrentCity();
// Opens the terminal and refuses one that is not ready (its status code) or
// whose firmware is too old (15 once switched to the update mode, else 6;
// the terminal is then released).
void OpenTerminalForCard();
// Closes the front-end connection, sends C7 and releases the terminal.
void EndCardSession();
// The final result record (ConfirmResult), delivered at once or left to the
// resend thread.
void SaveAndSendResult(CommCity& city, bool quick);
// After the record is saved, before the session ends: the balance after on
// the display, and success or failure signalled; false for the outcome "2".
bool ShowLoadOutcome(const CommCity& city);
// The close of a load: the final record saved and sent, the outcome shown,
// the session ended; then, when the card was not loaded, the write's own
// error (or 11) is thrown, so a failed write never looks like success.
void SettleLoad(CommCity& city, bool quick, const std::optional<MyRunTimeError>& writeError);
// The Shenzhen script pass: runs the script in m_LoadData and sends its
// answers (1305) until the front-end marks the script finished. A front-end
// that never does is cut off after kMaxScriptPasses passes with 13.
constexpr int kMaxScriptPasses = 64;
void RunScriptPasses(CommCity& city, double amount);
// The unfinished paid order to complete: action "8" and its three ids.
void TakeUnfinishedOrder(CommCity& city, const tagBuCZResponse& order);
