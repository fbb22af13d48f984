// The page's card calls: card information, load and debit.
#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "Ambrix/CommonFunc.h"
#include "Ambrix/PosTerminal.h"
#include "platform/lock/ProcessFileLock.h"
#include "platform/time/Clock.h"

namespace ambrix {
namespace {

constexpr int kNotWritten = 840005;
constexpr int kUnexpected = 850002;
constexpr int kFolderNotWritable = 850003;
constexpr int kEarlierResultUnsent = 850004;

bool Numeric(const std::string& text, std::size_t width) { return text.size() == width && IsNumeric(text); }

// The page's arguments in the order they are checked: 0 or 860001 to 860006.
int CheckArguments(const TradeArguments& a) {
  if (!Numeric(a.cityCode, 4)) return 860001;
  if (!Numeric(a.amount, 8)) return 860002;
  if (!Numeric(a.dateTime, 14)) return 860003;
  if (!Numeric(a.orderId, 20)) return 860004;
  if (!Numeric(a.merchantId, 20)) return 860005;
  if (a.signature.size() != 32) return 860006;
  return 0;
}

// Runs a card procedure with any exception taken as 850002.
template <class Procedure>
int Guarded(Procedure procedure) {
  try {
    return procedure();
  } catch (...) {
    return kUnexpected;
  }
}

// The terminal tells the outcome and is closed after every card call.
void EndCardCall(bool success) {
  PosTerminal& terminal = ThePosTerminal();
  if (success) terminal.SignalSuccess();
  else terminal.SignalFailure();
  terminal.SendC7();
  terminal.DisConnectReader();
}

}  // namespace

int CityManager::CardInfo(const std::string& cityCode) {
  const bool valid = Numeric(cityCode, 4);
  const PageTurn turn = TakeTurn();
  if (!turn) return valid ? kTerminalBusy : 860001;
  // A terminal left open by the page's other calls is closed here too.
  const int result = !valid ? 860001 : Guarded([&] {
    SelectCity(cityCode);
    CardTransaction operation(ThePosTerminal());
    return Current().CardInfoCore();
  });
  EndCardCall(result == 0);
  KeepFigures();
  return result;
}

int CityManager::Trade(const TradeArguments& arguments, bool load) {
  if (const int r = CheckArguments(arguments); r != 0) return r;
  const PageTurn turn = TakeTurn();
  if (!turn) return kTerminalBusy;
  if (!m_results.CanWrite()) return kFolderNotWritable;
  // The record is this process's from the flush before the trade to the
  // flush after it; another process's trade is waited for like a turn. A
  // lock file that cannot be used (logged) is a store that cannot be used.
  const platform::FileLockHold owned(m_results.Ownership(), platform::CurrentClock().Monotonic() + TurnPatience());
  if (owned.Result() == platform::ProcessFileLock::Result::Fault) return kFolderNotWritable;
  if (!owned.Held() || !FlushResult()) return kEarlierResultUnsent;

  bool written = false;
  const int result = Guarded([&] {
    SelectCity(arguments.cityCode);
    CommCity& city = Current();
    city.m_DateAndTime = arguments.dateTime;
    city.m_Md5SignData = arguments.signature;
    city.m_OrderID = arguments.orderId;
    city.m_strMeroid = arguments.merchantId;
    city.m_Amt = arguments.amount;
    city.m_bLoad = load ? 1 : 0;
    CardTransaction operation(ThePosTerminal());
    {
      // The resend thread leaves this trade's records alone until it ends.
      std::lock_guard lock(m_results.ResultLock());
      m_results.SetTradeRunning(true);
    }
    const int code = Guarded([&] { return city.TradeCore(); });
    {
      std::lock_guard lock(m_results.ResultLock());
      m_results.SetTradeRunning(false);
    }
    written = city.m_bWritten != 0;
    return code;
  });
  if (!FlushResult()) StartResendThread();
  EndCardCall(written);
  KeepFigures();
  // Success means the card was written, whatever a later step said; a trade
  // that wrote nothing without a failing step is no success either.
  if (written) return 0;
  return result != 0 ? result : kNotWritten;
}

}  // namespace ambrix
