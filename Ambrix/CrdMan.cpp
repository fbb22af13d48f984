/*
 * Carries out the page's calls on the shared terminal and card manager and turns the outcomes into
 * HRESULTs and result values. The interface members check the calling thread before anything else.
 * SendCmd and FindCard go through OnOpenTerminal, which clears the output buffer, takes the turn
 * and opens the terminal; SendCmd then leaves its answers in the buffer for get_pOutVal. CardInfo
 * and the trades take no turn here and go straight to the manager.
 */
#include "Ambrix/CrdMan.h"

#include <cstdio>
#include <new>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/CrdManRules.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {
namespace {

using namespace platform::com;

constexpr const char* kVersion = "1.0.1.2";

// Runs a member's body; nothing thrown leaves through the interface.
template <class Body>
HRESULT Guard(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Caught apart from the rest, so that lack of memory reaches the caller as its own code.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

std::string Text(BSTR text) { return std::string(BstrText(text)); }

// A new BSTR of `text` in `*out`: `hr`, or E_OUTOFMEMORY.
HRESULT Put(const std::string& text, BSTR* out, HRESULT hr = S_OK) {
  *out = SysAllocStringLen(text);
  return *out != nullptr ? hr : E_OUTOFMEMORY;
}

std::string SixDigits(int code) {
  // Sixteen characters hold any 32-bit int with its sign. The width is a minimum: 0 becomes
  // "000000", and a longer code is not cut.
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

// Opens the terminal unless it is open; whether it is open afterwards.
bool OpenTerminal(PosTerminal& terminal) {
  // What ConnectReader reports is not used; IsOpen alone decides, for a new connection and an old
  // one.
  if (!terminal.PosInitSuccess()) terminal.ConnectReader();
  return terminal.IsOpen();
}

// A command member's common part, guarded: the output cleared, then in the
// module's page turn `body(terminal)` inside the terminal's card transaction
// once it is open; -1 and S_FALSE when it does not open, or when the turn
// does not come (the terminal is another call's).
template <class Body>
HRESULT OnOpenTerminal(CityManager& manager, std::string& outBuffer, std::int32_t* nRes, Body body) {
  return Guard([&] {
    // Cleared before the turn is asked for, so a refused call leaves no answers of an earlier
    // command for pOutVal.
    outBuffer.clear();
    const PageTurn turn = manager.TakeTurn();
    if (!turn) {
      *nRes = -1;
      return S_FALSE;
    }
    PosTerminal& terminal = ThePosTerminal();
    // Declared after the turn and so destroyed before it: the next caller gets the terminal only
    // once this object is gone.
    CardTransaction operation(terminal);
    if (!OpenTerminal(terminal)) {
      *nRes = -1;
      return S_FALSE;
    }
    return body(terminal);
  });
}

}  // namespace

// The pointer is dereferenced here, so it must not be null.
CCrdMan::CCrdMan(ComModule& module, CityManager* manager) : Base(module), m_manager(*manager) {}

HRESULT CCrdMan::SendCmd(BSTR strAPDU, std::int32_t* nRes) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (nRes == nullptr) return E_POINTER;
  return OnOpenTerminal(m_manager, m_outBuffer, nRes, [&](PosTerminal& terminal) {
    std::vector<std::string> commands;
    // The whole text is checked before anything is sent, so one bad command refuses them all.
    if (SysStringLen(strAPDU) == 0 || !SplitPageCommands(Text(strAPDU), commands)) {
      *nRes = -4;
      return S_FALSE;
    }
    std::vector<std::string> answers;
    // Stays true across a skipped display command, since the loop ends at the first failure.
    bool sent = true;
    for (const std::string& command : commands) {
      std::string answer;
      // Other terminals have no display: the command counts as done.
      if (IsDisplayCommand(command) && terminal.GetPosType() != "4")
        answer = "9000";
      else
        sent = terminal.SendCmd(command, answer);
      // The answer is kept even when the send failed, so pOutVal also covers the command that
      // stopped the run.
      answers.push_back(std::move(answer));
      if (!sent) break;
    }
    m_outBuffer = JoinAnswers(answers);
    *nRes = sent ? 0 : -2;
    // A failed send returns S_OK as well; only the -2 in nRes tells the page about it.
    return S_OK;
  });
}

HRESULT CCrdMan::FindCard(std::int32_t* nRes) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (nRes == nullptr) return E_POINTER;
  return OnOpenTerminal(m_manager, m_outBuffer, nRes, [&](PosTerminal& terminal) {
    std::string reply;
    // The three commands share one reply string, and FindCardResult sees only what it holds after
    // the last. Their order therefore matters.
    for (const char* command : {"00A40000023F01", "BCC7000000", "BC3600000100"}) {
      // A failed command gives the same -3 as a search reply too short to read.
      if (!terminal.SendCmd(command, reply)) {
        *nRes = -3;
        return S_FALSE;
      }
    }
    *nRes = FindCardResult(reply);
    // Card kinds are positive, so only the -3 of a short reply turns into S_FALSE here.
    return *nRes > 0 ? S_OK : S_FALSE;
  });
}

HRESULT CCrdMan::get_pOutVal(BSTR* pVal) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (pVal == nullptr) return S_OK;
  // The buffer belongs to this object, so no turn is needed. Reading does not clear it, and the
  // page may ask again.
  return Put(m_outBuffer, pVal);
}

HRESULT CCrdMan::ReadDevInfo(BSTR* pVal) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (pVal == nullptr) return S_OK;
  return Guard([&] {
    const PageTurn turn = m_manager.TakeTurn();
    PosTerminal& terminal = ThePosTerminal();
    // The turn is tested first, so the terminal is not opened without it. The output buffer is
    // left alone, unlike in PosInit.
    if (!turn || !OpenTerminal(terminal)) return Put("", pVal, S_FALSE);
    // Version and type are joined with no separator between them.
    return Put(terminal.GetPosVer() + terminal.GetPosType(), pVal);
  });
}

HRESULT CCrdMan::PosInit(std::int32_t* nRes) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (nRes == nullptr) return E_POINTER;
  return Guard([&] {
    m_outBuffer.clear();
    const PageTurn turn = m_manager.TakeTurn();
    // Without the turn the right side is not evaluated, and the terminal stays untouched.
    const bool open = turn && OpenTerminal(ThePosTerminal());
    *nRes = open ? 0 : -1;
    return open ? S_OK : S_FALSE;
  });
}

HRESULT CCrdMan::Version(BSTR* bstrVer) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (bstrVer == nullptr) return S_OK;
  return Put(kVersion, bstrVer);
}

HRESULT CCrdMan::CardInfo(BSTR strCityCode, BSTR, BSTR* strRes) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (strRes == nullptr) return E_POINTER;
  // The second argument is ignored. S_OK says only that the text was made; the outcome is the
  // six-digit code in it.
  return Guard([&] { return Put(SixDigits(m_manager.CardInfo(Text(strCityCode))), strRes); });
}

HRESULT CCrdMan::get_CardId(BSTR* pVal) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (pVal == nullptr) return S_OK;
  // The figures live in the shared manager, not in this object.
  return Guard([&] { return Put(m_manager.Figures().cardNo, pVal); });
}

HRESULT CCrdMan::get_CardBalance(BSTR* pVal) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (pVal == nullptr) return S_OK;
  return Guard([&] { return Put(m_manager.Figures().balance, pVal); });
}

HRESULT CCrdMan::get_AfterBalance(BSTR* pVal) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (pVal == nullptr) return S_OK;
  return Guard([&] { return Put(m_manager.Figures().afterBalance, pVal); });
}

HRESULT CCrdMan::Reload(BSTR AMT, BSTR szDate, BSTR OrderID, BSTR Mchnitid, BSTR strUserType, BSTR strCityCode,
                        BSTR SigneDate, BSTR* RtnCode) {
  return Trade(true, AMT, szDate, OrderID, Mchnitid, strUserType, strCityCode, SigneDate, RtnCode);
}

HRESULT CCrdMan::Debit(BSTR AMT, BSTR DateAndTime, BSTR OrderID, BSTR Mchnitid, BSTR UserType, BSTR CitrCode,
                       BSTR SigneDate, BSTR* RtnCode) {
  return Trade(false, AMT, DateAndTime, OrderID, Mchnitid, UserType, CitrCode, SigneDate, RtnCode);
}

// Common body of Reload and Debit, which differ only in `load`. The trade's outcome is the code in
// `result`; the HRESULT tells only whether the call itself worked.
HRESULT CCrdMan::Trade(bool load, BSTR amount, BSTR dateTime, BSTR orderId, BSTR merchantId, BSTR userType,
                       BSTR cityCode, BSTR signature, BSTR* result) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  if (result == nullptr) return E_POINTER;
  return Guard([&] {
    // The members are filled by position and all come from text, so a swapped pair would compile
    // unnoticed: keep this order in step with TradeArguments.
    const TradeArguments arguments{Text(amount),   Text(dateTime), Text(orderId),  Text(merchantId),
                                   Text(userType), Text(cityCode), Text(signature)};
    const int code = load ? m_manager.Reload(arguments) : m_manager.Debit(arguments);
    return Put(SixDigits(code), result);
  });
}

HRESULT CCrdMan::PosClose(BSTR*) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  return Guard([&] {
    // A terminal that another call still uses is left to it.
    if (const PageTurn turn = m_manager.TakeTurn(); turn) ThePosTerminal().DisConnectReader();
    // The page gets S_OK whether or not the turn came.
    return S_OK;
  });
}

HRESULT CCrdMan::GetInterfaceSafetyOptions(const GUID& iid, std::uint32_t* supported, std::uint32_t* enabled) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  return m_safety.Get([&] { return Queried(iid); }, supported, enabled);
}

HRESULT CCrdMan::SetInterfaceSafetyOptions(const GUID& iid, std::uint32_t mask, std::uint32_t enabled) {
  if (ApartmentCheck() != S_OK) return RPC_E_WRONG_THREAD;
  return m_safety.Set([&] { return Queried(iid); }, mask, enabled);
}

}  // namespace ambrix
