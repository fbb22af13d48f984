/*
 * Plays the server's part in a CPU-card trade, from the order number to the check of the card's
 * final answer. One entry point sorts messages by kind under a single lock. A transaction request
 * opens a trade under a new order number. A load or debit request then fixes its amount, time and
 * direction, a credit turns the card's initialise answer into the command that writes the purse,
 * and a result is compared with values recomputed from what the credit stored. Each step relies on
 * what the one before left in the trade, so their order matters.
 */
#include "CpuTradeDesk.h"

#include "CardScripts.h"
#include "DeskCommon.h"

namespace cardserver_sim {
namespace {

constexpr std::size_t kTransactionBody = 155;  // body of "110101" up to its card data

// What the Xiamen retry has the card do before it is read again.
const char* const kRetryCommand = "00A40000023F00";
const char* const kSelectApplication = "00A40000023F01";
const char* const kReadInitData = "00B0950009";  // 9 bytes of file 15
const char* const kGetBalance = "805C000204";

// The range must lie within `bytes`, as nothing here checks it. The casts are there because
// iterator offsets are signed.
sim::Bytes Slice(const sim::Bytes& bytes, std::size_t from, std::size_t count) {
  return sim::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Eight upper-case hex digits, as the initialise command needs for its amount: 500 becomes
// "000001F4".
std::string Hex8(std::uint32_t value) { return Dec("%08llX", value); }

// Returns void so that a handler can refuse and leave in one `return Fail(...)` statement.
// Whatever the reply held before stays in it.
void Fail(CardServerRequest& request, ReplyDraft& reply, const char* code, const std::string& problem) {
  request.problems.push_back(problem);
  reply.code = code;
}

}  // namespace

void CpuTradeDesk::Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                          ReplyDraft& reply) {
  // Held for the whole call, because the handlers change the trades and counters without locking.
  // They must not lock again: std::mutex is not recursive.
  std::lock_guard lock(mutex_);
  switch (request.kind) {
    case MessageKind::CpuTrade:
      return TransactionRequest(request, plan, reply);
    // Results skip the lookup and the consistency check below. They search for the trade
    // themselves, so that an unknown order number is also recorded as a failed check.
    case MessageKind::LoadResult:
    case MessageKind::DebitResult:
      return ResultRequest(request, plan, reply);
    default:
      break;
  }
  const std::string order = Trimmed(request.Field("m_OrderID1"));
  const auto trade = trades_.find(order);
  if (trade == trades_.end())
    return Fail(request, reply, kUnknownTrade, "m_OrderID1: \"" + order + "\" is no order number of this server");
  // Must run before the handlers, which overwrite parts of the trade. A refused message leaves the
  // trade as it was, and a corrected one can still follow.
  if (!Consistent(request, trade->second)) {
    reply.code = kFormatRefused;
    return;
  }
  if (request.kind == MessageKind::LoadRequest || request.kind == MessageKind::DebitRequest)
    TradeRequest(request, trade->second, plan, scenario, reply);
  else
    CreditRequest(request, trade->second, plan, scenario, reply);
}

// Opens a trade only when the plan's result is kOk. With kXiaMenRetry no order number is given,
// and for city "1592" the serial is remembered so that the next request of the same terminal and
// card can be judged as its continuation.
void CpuTradeDesk::TransactionRequest(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply) {
  const std::string city = request.Field("m_Cityno");
  const std::string serial = request.Field("m_CardSerial");
  const std::string card = request.Field("posid") + request.Field("m_CSN");
  const auto retried = retrySerials_.find(card);
  if (city == "1592" && retried != retrySerials_.end()) {
    // The retry adds the card's new challenge; a serial that is shorter or
    // differs comes from a new page call, which starts again.
    const std::string before = retried->second;
    // The entry goes before the serial is judged, so a refused retry is not held against the
    // request after it. `before` is a copy because the erase destroys the stored string.
    retrySerials_.erase(retried);
    // With 16 characters remembered, 24 that begin with them pass as the retry. The same 16, or 32
    // that begin with them, are refused. A shorter or different serial counts as a fresh start.
    const bool extended = serial.size() > before.size() && serial.compare(0, before.size(), before) == 0;
    if (serial == before || (extended && serial.size() != before.size() + 8))
      return Fail(request, reply, kFormatRefused, "m_CardSerial: a retry adds the new challenge to \"" + before + "\"");
  }
  retrySerials_.erase(card);

  reply.body = BodyOf(request).substr(0, kTransactionBody);
  reply.code = plan.result;
  std::string list;
  if (plan.result == kOk) {
    // The counter is raised first, so the first order number is "10000000000000000001".
    const std::string order = OrderNumber('1', ++orders_);
    reply.Put(144, order);
    Trade trade;
    trade.city = city;
    trade.cardNo = request.Field("m_CardNo");
    trade.balance = request.Field("m_Blance");
    trade.csn = request.Field("m_CSN");
    trade.serial = serial;
    trade.file15 = request.Field("m_15File");
    trades_[order] = trade;
  } else if (plan.result == kXiaMenRetry) {
    if (plan.fault != Fault::EmptyCardData) list = ApduList({kRetryCommand});
    // Remembered even when the fault leaves the command list empty, so the serial rule applies to
    // the next request either way.
    if (city == "1592") retrySerials_[card] = serial;
  }
  reply.CardDataAndTail(list);
}

// Collects all disagreements instead of stopping at the first, and moves the trade's serial and
// file 15 forward only if there were none.
bool CpuTradeDesk::Consistent(CardServerRequest& request, Trade& trade) {
  // The request may already hold problems, so only those added from here on decide the outcome.
  const std::size_t before = request.problems.size();
  const auto same = [&](const char* name, const std::string& expected) {
    // A field that this kind of message does not have is passed over, which lets one list of
    // comparisons serve several kinds.
    if (request.Has(name) && request.Field(name) != expected)
      request.problems.push_back(std::string(name) + ": \"" + request.Field(name) + "\" where this trade has \"" +
                                 expected + "\"");
  };
  same("m_CardNo", trade.cardNo);
  same("m_Blance", trade.balance);
  same("m_CSN", trade.csn);
  const std::string serial = request.Field("m_CardSerial");
  if (trade.city == "1592") {
    // A trade at 16 characters accepts exactly 24 that begin with the same 16. The size is tested
    // first, and the prefix test then covers the whole stored serial.
    if (serial.size() != trade.serial.size() + 8 || serial.compare(0, trade.serial.size(), trade.serial) != 0)
      request.problems.push_back("m_CardSerial: each message adds the challenge to \"" + trade.serial + "\"");
  } else {
    same("m_CardSerial", trade.serial);
  }
  const bool credit = request.kind == MessageKind::LoadCredit || request.kind == MessageKind::DebitCredit;
  if (credit) {
    if (!trade.prepared) {
      request.problems.push_back("a credit before the load or debit request of the trade");
    } else {
      if (trade.load != (request.kind == MessageKind::LoadCredit))
        request.problems.push_back(trade.load ? "a debit credit of a load" : "a load credit of a debit");
      // Compared as text, so the stored number is brought back to the field's eight digits: 500
      // becomes "00000500".
      same("m_Amt", Dec("%08llu", trade.amount));
      same("g_strTradeTime", trade.tradeTime);
    }
  }
  if (request.problems.size() != before) return false;
  // The accepted serial is the base for the next message. For city "1592" a message sent twice is
  // therefore refused the second time, as its serial has not grown.
  trade.serial = serial;
  trade.file15 = request.Field("m_15File");
  return true;
}

void CpuTradeDesk::TradeRequest(CardServerRequest& request, Trade& trade, const ReplyPlan& plan,
                                const Scenario& scenario, ReplyDraft& reply) {
  trade.prepared = true;
  // A repeated load or debit request starts the trade's second half anew: a result reported as
  // written needs another credit first.
  trade.credited = false;
  trade.load = request.kind == MessageKind::LoadRequest;
  trade.amount = Number(request.Field("m_Amt"));
  trade.tradeTime = request.Field("g_strTradeTime");
  trade.debitKind = trade.load ? "" : scenario.debitListKind;
  // Key index 01, the amount, the terminal id; Le 16 (load) or 15 (debit).
  const std::string init = std::string(trade.load ? "805000020B01" : "805001020B01") + Hex8(trade.amount) +
                           request.Field("posid") + (trade.load ? "10" : "0F");
  std::vector<std::string> apdus;
  // The initialise command stands last in the list. A load selects the application before it
  // except in city "1592"; a debit reads file 15 before it only for list kind "02", and the credit
  // expects those bytes back in m_InitData.
  if (trade.load) {
    if (trade.city != "1592") apdus.push_back(kSelectApplication);
  } else if (trade.debitKind == "02") {
    apdus.push_back(kReadInitData);
  }
  apdus.push_back(init);
  reply.body = BodyBeforeCardData(request);
  reply.code = plan.result;
  reply.CardDataAndTail(plan.fault == Fault::EmptyCardData ? std::string() : ApduList(apdus));
}

void CpuTradeDesk::CreditRequest(CardServerRequest& request, Trade& trade, const ReplyPlan& plan,
                                 const Scenario& scenario, ReplyDraft& reply) {
  const std::string order = Trimmed(request.Field("m_OrderID1"));
  const std::string initData = request.Has("m_InitData") ? request.Field("m_InitData") : std::string();
  const std::string mac1Text = request.Field("m_strMac1");
  if (!trade.load) {
    // The 9 bytes read are 18 hex characters, and they must equal the start of the file 15 this
    // same request carries. The other debit kinds did no read, so their field must be empty.
    const std::string expected = trade.debitKind == "02" ? trade.file15.substr(0, 18) : std::string();
    if (initData != expected)
      return Fail(request, reply, kFormatRefused,
                  "m_InitData: \"" + initData + "\" where the list of kind " + trade.debitKind + " gives \"" +
                      expected + "\"");
  }
  // Bytes 0 to 3 hold the balance and 4 to 5 the counter. A load uses 8 to 11 for the session
  // values and 12 to 15 as MAC1, a debit uses 11 to 14. The answer must therefore have at least 16
  // or 15 bytes.
  const sim::Bytes init = sim::FromHex(mac1Text);
  const std::uint32_t balance = sim::ReadBe32(init.data());
  // High byte first: 01 2C gives 300.
  const std::uint16_t counter = static_cast<std::uint16_t>(init[4] << 8 | init[5]);
  const sim::Bytes terminalId = sim::FromHex(request.Field("posid"));
  const sim::Bytes date = sim::FromHex(trade.tradeTime.substr(0, 8));
  const sim::Bytes time = sim::FromHex(trade.tradeTime.substr(8, 6));
  PurseCheck check{request.type, order, true, "initialise answer taken"};
  std::string command;
  if (trade.load) {
    sim::LoadValues v{balance, trade.amount, counter, Slice(init, 8, 4), terminalId, date, time};
    const sim::Bytes session = sim::LoadSessionKey(keys_.load, v);
    // A failed MAC1 does not end the method. The command is still built, but it is handed out only
    // if the reply code below turns out to be kOk.
    if (sim::LoadMac1(session, v) != Slice(init, 12, 4)) check = {request.type, order, false, "MAC1 does not verify"};
    trade.loadValues = v;
    command = "805200000B" + trade.tradeTime + sim::ToHex(sim::LoadMac2(session, v)) + "04";
  } else {
    // The number is used up even if the debit is refused further down, so the sequence numbers of
    // accepted debits can have gaps.
    const sim::Bytes sequence = sim::Be32(++terminalSequence_);
    sim::PurchaseValues v{trade.amount, counter, Slice(init, 11, 4), terminalId, sequence, date, time};
    // Kept because the result handler recomputes TAC and MAC2 from exactly these values.
    trade.purchaseValues = v;
    const sim::Bytes session = sim::PurchaseSessionKey(keys_.purchase, v);
    command = "805401000F" + sim::ToHex(sequence) + trade.tradeTime + sim::ToHex(sim::PurchaseMac1(session, v)) + "08";
  }
  // Tested only while the check still holds, so a MAC1 failure keeps its own message.
  if (check.ok && balance != Number(trade.balance))
    check = {request.type, order, false, "the initialise answer's balance is not the card's"};
  reply.checks.push_back(check);
  // A failed card check outranks a short balance, and both outrank the planned code. A debit of
  // the whole balance, 500 of 500, passes.
  reply.code = !check.ok                                 ? kCardCheckFailed
               : !trade.load && trade.amount > balance ? kBalanceTooLow
                                                         : plan.result;
  std::vector<std::string> apdus;
  if (reply.code == kOk && plan.fault != Fault::EmptyCardData) {
    // Set only where the command really goes out; without it, a result claiming a written card
    // fails.
    trade.credited = true;
    apdus.push_back(command);
    if (scenario.creditReadsBalance) apdus.push_back(kGetBalance);
  }
  // The reply repeats the request up to the amount; the debit's init data
  // field is always 18 wide there.
  const std::string before = BodyBeforeCardData(request);
  // Init data and MAC1 text are the last two fields before the card data, so cutting their lengths
  // off the end leaves the part up to the amount.
  reply.body = before.substr(0, before.size() - initData.size() - mac1Text.size());
  // An absent init data field becomes 18 zeros. The subtraction cannot wrap, because the
  // comparison above allowed 18 characters at most.
  if (!trade.load) reply.body += initData + std::string(18 - initData.size(), '0');
  reply.body += mac1Text;
  reply.CardDataAndTail(ApduList(apdus));
}

// Disagreements end up in the check, not in the request's problems. The reply keeps the planned
// code unless the order number is unknown.
void CpuTradeDesk::ResultRequest(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply) {
  reply.body = BodyOf(request);
  reply.code = plan.result;
  const std::string order = Trimmed(request.Field("m_OrderID1"));
  const bool load = request.kind == MessageKind::LoadResult;
  PurseCheck check{request.type, order, false, {}};
  std::string mismatch;
  const auto differs = [&](const char* name, const std::string& expected) {
    // Only the first difference is kept, so the order of the calls below decides which one is
    // reported.
    if (mismatch.empty() && request.Field(name) != expected)
      mismatch = std::string(name) + " \"" + request.Field(name) + "\", the card's \"" + expected + "\"";
  };
  const auto found = trades_.find(order);
  if (found == trades_.end()) {
    check.detail = "no trade of this order number";
    reply.code = kUnknownTrade;
  } else if (!found->second.prepared || found->second.load != load) {
    check.detail = load ? "a load result of a trade that is no load" : "a debit result of a trade that is no debit";
  } else if (request.Field("resultFlag") == "0" && !found->second.credited) {
    check.detail = "written, but no credit was handed out";
  } else {
    const Trade& t = found->second;
    differs("m_Amt", Dec("%08llu", t.amount));
    differs("m_Blance", t.balance);
    // Flag "1" reports a card that was not written: it can have no TAC, and a debit no MAC2, so
    // zeros are expected there.
    if (request.Field("resultFlag") == "1") {
      differs("m_strTac", "00000000");
      if (!load) differs("m_strMac2", "00000000");
      check.detail = "not written";
    } else if (load) {
      const sim::LoadValues& v = t.loadValues;
      differs("m_strTac", sim::ToHex(sim::LoadTac(keys_.tac, v)));
      // A balance of 1000 and a load of 500 must be reported as "00001500".
      differs("m_afterBlance", Dec("%08llu", v.balance + v.amount));
      differs("m_CardSeq", Dec("%08llu", v.onlineCounter));
      check.detail = "written: TAC and balance after verified";
    } else {
      const sim::PurchaseValues& v = t.purchaseValues;
      differs("m_strTac", sim::ToHex(sim::PurchaseTac(keys_.tac, v)));
      differs("m_strMac2", sim::ToHex(sim::PurchaseMac2(sim::PurchaseSessionKey(keys_.purchase, v), v)));
      // 1000 less a debit of 300 gives "00000700". The difference cannot go below zero, since the
      // credit refused any amount above the balance.
      differs("m_afterBlance", Dec("%08llu", Number(t.balance) - v.amount));
      differs("m_CardSeq", Dec("%08llu", v.offlineCounter));
      check.detail = "written: TAC, MAC2 and balance after verified";
    }
    check.ok = mismatch.empty();
    if (!check.ok) check.detail = mismatch;
  }
  reply.checks.push_back(check);
}

}  // namespace cardserver_sim
