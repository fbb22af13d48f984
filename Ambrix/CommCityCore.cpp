// The page's card calls on a city object: card information and the trade,
// each down the path that card detection chose.
#include "Ambrix/CommCity.h"
#include "Ambrix/ControlGlobals.h"
#include "Ambrix/PosTerminal.h"

namespace ambrix {

int CommCity::CardInfoCore() {
  if (const int r = DetectCard(); r != 0) return r;
  ThePosTerminal().ClearDisplay();
  if (m_Cityno == "1755") {
    if (const int r = SZCardInfo(); r != 0) return r;
  } else if (g_bCpuCard) {
    if (const int r = GetCPUCardInfo(); r != 0) return r;
    if (const int r = RequestTrade(); r != 0) return r;
  } else {
    if (const int r = ReadM1Card(); r != 0) return r;
    if (const int r = M1Trade("0"); r != 0) return r;
  }
  ShowBalanceBefore();
  return 0;
}

int CommCity::TradeCore() {
  if (const int r = DetectCard(); r != 0) return r;
  ShowAmount();
  if (m_Cityno == "1755") {
    // No result record on this path: the server's "done" is the write.
    if (const int r = SZCardInfo(); r != 0) return r;
    if (const int r = SZLoad(); r != 0) return r;
    m_bWritten = 1;
  } else if (g_bCpuCard) {
    if (const int r = GetCPUCardInfo(); r != 0) return r;
    if (const int r = RequestTrade(); r != 0) return r;
    if (const int r = InitTrade(); r != 0) return r;
    // The card is not touched unless the record of a trade not yet written is kept.
    if (const int r = BuildResult(); r != 0) return r;
    if (const int r = CreditCard(); r != 0) return r;
  } else {
    if (const int r = ReadM1Card(); r != 0) return r;
    if (const int r = M1Trade("1"); r != 0) return r;
    if (const int r = BuildResult(); r != 0) return r;
    if (const int r = M1WriteBack(); r != 0) return r;
  }
  ShowBalanceAfter();
  return 0;
}

}  // namespace ambrix
