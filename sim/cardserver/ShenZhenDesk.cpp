/*
 * Plays the server's half of an exchange in which the card is driven by scripts. Answer finds or
 * opens the session, checks that the pass is the one due, lets Pass judge the card's answers and
 * choose the next script, and lays out the reply. A finished card information stores its order
 * number, card number, serial and balance in information_; OpenTrade needs that entry before a
 * load or debit can start. Sessions are found by server sequence, and one mutex, held for the
 * whole of Answer, covers the maps and counters.
 */
#include "ShenZhenDesk.h"

#include "CardScripts.h"
#include "DeskCommon.h"

namespace cardserver_sim {
namespace {

// The sum of the widths that SzCardInfo reads before the card data, passMark included; it must
// follow that layout.
constexpr std::size_t kInfoBody = 109;  // body of "101101" up to its card data
// 4 + 2 + 20 characters, the suffix "02" of the city included.
constexpr std::size_t kTradeEcho = 26;  // city and merchant id

// SELECT with a two-byte file identifier: 02 is the data length, 3F00 the master file.
const char* const kSelectMaster = "00A40000023F00";
const char* const kSelectApplication = "00A40000023F01";
// The final 04 asks for four bytes, which is why Pass expects a balance of 8 hex characters.
const char* const kGetBalance = "805C000204";

void Fail(CardServerRequest& request, ReplyDraft& reply, const char* code, const std::string& problem) {
  request.problems.push_back(problem);
  reply.code = code;
}

// The range must lie inside `bytes`; Pass checks the length of the initialise answer before it
// cuts pieces out.
sim::Bytes Slice(const sim::Bytes& bytes, std::size_t from, std::size_t count) {
  return sim::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The serial field of a load: the serial without its last 6 characters,
// then zeros to 20.
std::string SerialField(const std::string& serial) {
  // A serial of 22 characters gives its first 16 and 4 zeros. Outside 6 to 26 one of the
  // subtractions would wrap, so the result is empty, which cannot equal the 20 characters of the
  // request.
  if (serial.size() < 6 || serial.size() > 26) return {};
  return serial.substr(0, serial.size() - 6) + std::string(26 - serial.size(), '0');
}

}  // namespace

std::string ShenZhenDesk::Script(Session& session, const std::string& seq, Stage stage,
                                 std::vector<std::string> apdus, bool empty) {
  session.stage = stage;
  session.apdus = std::move(apdus);
  session.emptied = empty;
  // The script counter makes the head differ from the one before, also for a resend; it runs 01 to
  // 99, then 00.
  session.head = "5A" + Dec("%02llu", ++session.scripts % 100) + seq + "00000";
  return empty ? session.head : SzScript(session.head, session.apdus);
}

// Copies card number and balance from the card information into the session once the request
// agrees with them. The caller holds the mutex.
bool ShenZhenDesk::OpenTrade(CardServerRequest& request, Session& session, ReplyDraft& reply) {
  const auto info = information_.find(request.Field("m_OrderID"));
  if (info == information_.end()) {
    Fail(request, reply, kUnknownTrade, "m_OrderID: \"" + request.Field("m_OrderID") + "\" came from no card information");
    return false;
  }
  const auto same = [&](const char* name, const std::string& expected) {
    if (request.Field(name) != expected)
      request.problems.push_back(std::string(name) + ": \"" + request.Field(name) + "\" where \"" + expected +
                                 "\" belongs");
  };
  // The list may already hold problems, so its growth is what counts. All five comparisons run
  // first, and one refusal then reports every mismatch.
  const std::size_t before = request.problems.size();
  same("m_CardNo", Padded(info->second.cardNo, 20));
  same("m_Blance", Dec("%08llu", info->second.balance));
  same("cardData", info->second.serial);
  same("serialField", SerialField(info->second.serial));
  same("g_strTradeTime", request.Field("X.m_DateAndTime"));
  if (request.problems.size() != before) {
    reply.code = kFormatRefused;
    return false;
  }
  session.orderId = request.Field("m_OrderID");
  session.cardNo = info->second.cardNo;
  session.balance = info->second.balance;
  session.amount = Number(request.Field("m_Amt"));
  return true;
}

void ShenZhenDesk::Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                          const std::string& dateTime, ReplyDraft& reply) {
  std::lock_guard lock(mutex_);
  const bool info = request.kind == MessageKind::SzCardInfo;
  std::string seq = request.Field("m_SvrSeq");
  Session* session = nullptr;
  // Mark "0" opens a session and "2" continues one; the layout admits no other.
  if (request.Field("passMark") == "0") {
    if (seq != std::string(9, '0') || request.Field("passCounter") != "00")
      return Fail(request, reply, kFormatRefused, "a first pass carries counter 00 and zeros as m_SvrSeq");
    // The first pass carries the card's serial as its card data. For card kind "03" the size is
    // tested first, since compare at position 16 throws on a shorter string.
    const std::string serial = request.Field("cardData");
    if (request.Field("cardKind") == "03" ? serial.size() != 22 || serial.compare(16, 6, "534E00") != 0
                                          : serial.empty())
      return Fail(request, reply, kFormatRefused, "cardData: \"" + serial + "\" is no serial of this card kind");
    Session fresh;
    fresh.info = info;
    fresh.load = request.kind == MessageKind::SzLoad;
    fresh.serial = serial;
    // The trade is opened on a local session, so a refused request uses up no sequence number and
    // leaves nothing in the map.
    if (!info && !OpenTrade(request, fresh, reply)) return;
    seq = ServerSequence('3', ++sequences_);
    session = &(sessions_[seq] = fresh);
  } else {
    const auto found = sessions_.find(seq);
    if (found == sessions_.end())
      return Fail(request, reply, kUnknownTrade, "m_SvrSeq: \"" + seq + "\" is no sequence of this server");
    session = &found->second;
    // A sequence belongs to the kind of exchange that opened it: card information, load or debit.
    if (session->info != info || (!info && session->load != (request.kind == MessageKind::SzLoad)))
      return Fail(request, reply, kFormatRefused, "a pass of another kind of exchange");
    // `passes` still counts the passes taken before this one: the first pass carries 00, and the
    // second must carry 01.
    if (request.Field("passCounter") != Dec("%02llu", session->passes))
      return Fail(request, reply, kFormatRefused, "passCounter: pass " + Dec("%02llu", session->passes) + " comes now");
    if (!info && request.Field("g_strTradeTime") != session->replyDateTime)
      return Fail(request, reply, kFormatRefused, "g_strTradeTime: the date-time of the last reply belongs there");
  }
  // Counted after the checks above, so a pass refused there does not advance the session and its
  // counter stays due.
  ++session->passes;
  session->replyDateTime = dateTime;

  reply.code = plan.result;
  bool done = false;
  std::string data = Pass(request, *session, seq, plan, scenario, reply, done);
  // Problems for which Pass set no code of its own become a format refusal; kCardCheckFailed and
  // the like stay as they are.
  if (!request.Ok() && reply.code == plan.result) reply.code = kFormatRefused;
  if (info) {
    reply.body = BodyOf(request).substr(0, kInfoBody);
    // The positions 140, 165 and 198 are each 90 more than the request's body offsets 50, 75 and
    // 108: the sequence, the 20 zeros that receive the order number, and passMark.
    reply.Put(140, seq);
    if (done) {
      session->orderId = OrderNumber('3', ++orders_);
      // This entry is what a later load or debit is checked against, so it is stored before the
      // order number goes out.
      information_[session->orderId] = {scenario.szCardNo, session->serial, session->balance};
      reply.Put(165, session->orderId);
      data = scenario.szCardNo + "0000" + Dec("%08llu", session->balance);
    }
    reply.Put(198, done ? "3" : "1");
  } else {
    reply.body = BodyOf(request).substr(0, kTradeEcho);
    reply.Put(158, seq);
    reply.Put(341, done ? "3" : "1");
    if (done)
      data = session->cardNo + Dec("%08llu", session->amount) + Dec("%08llu", session->balance) +
             Dec("%08llu", session->after);
  }
  reply.CardDataAndTail(data);
}

// Answer has already counted the pass, so `passes` is 1 on the first. A debit runs: pass 1 sends
// the initialise command, pass 2 checks its answer and sends the debit command, pass 3 checks the
// TAC and MAC2 and sets `done`. An empty result without `done` means that the pass was refused.
std::string ShenZhenDesk::Pass(CardServerRequest& request, Session& session, const std::string& seq,
                               const ReplyPlan& plan, const Scenario& scenario, ReplyDraft& reply, bool& done) {
  const auto script = [&](Stage stage, const std::vector<std::string>& apdus) {
    return Script(session, seq, stage, apdus, plan.fault == Fault::EmptyCardData);
  };
  const auto readBalance = [&] { return script(Stage::ReadBalance, {kSelectMaster, kSelectApplication, kGetBalance}); };
  if (session.passes == 1) {
    // With a known balance the card information ends on its first pass and no script goes out.
    if (session.info && scenario.knownBalance && !scenario.endlessPasses) {
      session.balance = *scenario.knownBalance;
      done = true;
      return {};
    }
    if (session.info) return readBalance();
    // The length 0B is 11 bytes: 01, four of amount and six of terminal id. An amount of 1000 is
    // written 000003E8. The last byte is the expected answer length, 16 for a load and 15 for a
    // debit, which the Initialise stage checks.
    const std::string init = std::string(session.load ? "805000020B01" : "805001020B01") +
                             Dec("%08llX", session.amount) + request.Field("posid") + (session.load ? "10" : "0F");
    return script(Stage::Initialise, {kSelectApplication, init});
  }

  std::string problem;
  const std::optional<SzAnswer> answer = ReadSzAnswer(request.Field("cardData"), problem);
  if (!answer) problem = problem.empty() ? "cardData: no script answer" : problem;
  else if (answer->head != session.head) problem = "cardData: the head \"" + answer->head + "\" is not the script's";
  if (!problem.empty()) {
    request.problems.push_back(problem);
    return {};
  }
  if (answer->failed) {
    reply.code = kCardScriptFailed;
    return {};
  }
  // A head sent alone must come back with no answers, whatever commands were kept for the resend.
  const std::size_t commands = session.emptied ? 0 : session.apdus.size();
  if (answer->answers.size() != commands) {
    request.problems.push_back("cardData: " + std::to_string(answer->answers.size()) + " answers to " +
                               std::to_string(commands) + " commands");
    return {};
  }
  // A script that went out empty goes out again.
  if (session.emptied) return script(session.stage, session.apdus);
  // The last four characters of an answer are the card's status word, 9000 for success. `data`
  // below cuts them off, so it is used after this check.
  for (const std::string& a : answer->answers)
    if (a.compare(a.size() - 4, 4, "9000") != 0) {
      request.problems.push_back("cardData: the answer \"" + a + "\" of a command that failed");
      return {};
    }
  const auto data = [&](std::size_t i) { return answer->answers[i].substr(0, answer->answers[i].size() - 4); };
  const sim::Bytes terminalId = sim::FromHex(request.Field("posid"));
  // The same date-time goes into the MAC values as bytes and into the command as text; the card
  // computes with what the command says, so the two must not differ.
  const std::string dateTime = request.Field("headerDateTime");
  const sim::Bytes date = sim::FromHex(dateTime.substr(0, 8));
  const sim::Bytes time = sim::FromHex(dateTime.substr(8, 6));
  PurseCheck check{request.type, session.orderId, true, {}};
  switch (session.stage) {
    case Stage::ReadBalance:
      // The balance is the answer to the last command. It is the balance before in a card
      // information and the balance after in a trade.
      if (data(commands - 1).size() != 8) {
        request.problems.push_back("cardData: the balance is 8 characters");
        return {};
      }
      (session.info ? session.balance : session.after) =
          static_cast<std::uint32_t>(std::stoul(data(commands - 1), nullptr, 16));
      if (scenario.endlessPasses) return readBalance();
      done = true;
      return {};
    case Stage::Initialise: {
      // Index 1 is the initialise command's answer; index 0 belongs to the select before it.
      const sim::Bytes init = sim::FromHex(data(1));
      if (init.size() != (session.load ? 16u : 15u)) {
        request.problems.push_back("cardData: the initialise answer is " + std::to_string(init.size()) + " bytes");
        return {};
      }
      // Both answers begin with four bytes of balance and two of counter, high byte first: 00 2A
      // is counter 42. The four bytes taken at 8 for a load and at 11 for a debit enter the
      // session key, and a load's MAC1 follows at 12.
      const std::uint32_t balance = sim::ReadBe32(init.data());
      const std::uint16_t counter = static_cast<std::uint16_t>(init[4] << 8 | init[5]);
      std::string command;
      if (session.load) {
        // Kept in the session because the Credit stage computes the expected TAC from the same
        // values.
        sim::LoadValues& v = session.loadValues;
        v = {balance, session.amount, counter, Slice(init, 8, 4), terminalId, date, time};
        const sim::Bytes key = sim::LoadSessionKey(keys_.load, v);
        if (sim::LoadMac1(key, v) != Slice(init, 12, 4)) check = {request.type, session.orderId, false, "MAC1 does not verify"};
        // 0B is 11 bytes: seven of date-time and four of MAC2. The final 04 asks for the TAC.
        command = "805200000B" + dateTime + sim::ToHex(sim::LoadMac2(key, v)) + "04";
      } else {
        sim::PurchaseValues& v = session.purchaseValues;
        // The terminal sequence is shared by all sessions of the desk and goes up with each debit
        // that gets here.
        v = {session.amount, counter, Slice(init, 11, 4), terminalId, sim::Be32(++terminalSequence_), date, time};
        const sim::Bytes key = sim::PurchaseSessionKey(keys_.purchase, v);
        // 0F is 15 bytes: four of terminal sequence, seven of date-time and four of MAC1. The
        // final 08 asks for TAC and MAC2, four bytes each.
        command = "805401000F" + sim::ToHex(v.terminalSequence) + dateTime + sim::ToHex(sim::PurchaseMac1(key, v)) + "08";
      }
      // Looked at just when MAC1 did not fail, so that the earlier finding is the one reported.
      if (check.ok && balance != session.balance)
        check = {request.type, session.orderId, false, "the initialise answer's balance is not the card's"};
      if (check.ok) check.detail = "initialise answer taken";
      reply.checks.push_back(check);
      if (!check.ok) reply.code = kCardCheckFailed;
      else if (!session.load && session.amount > balance) reply.code = kBalanceTooLow;
      // Stops for a result that the plan set as well, so a credit or debit command goes out only
      // while the code is kOk.
      if (reply.code != kOk) return {};
      return script(Stage::Credit, {command});
    }
    case Stage::Credit: {
      std::string expected;
      if (session.load) {
        expected = sim::ToHex(sim::LoadTac(keys_.tac, session.loadValues));
      } else {
        const sim::PurchaseValues& v = session.purchaseValues;
        // TAC first, then MAC2, the order in which the card's answer is compared.
        expected = sim::ToHex(sim::PurchaseTac(keys_.tac, v)) +
                   sim::ToHex(sim::PurchaseMac2(sim::PurchaseSessionKey(keys_.purchase, v), v));
      }
      check.ok = data(0) == expected;
      check.detail = check.ok ? (session.load ? "written: TAC verified" : "written: TAC and MAC2 verified")
                              : "the card's answer \"" + data(0) + "\", expected \"" + expected + "\"";
      reply.checks.push_back(check);
      if (!check.ok) {
        reply.code = kCardCheckFailed;
        return {};
      }
      // The subtraction cannot wrap: the Initialise stage refused an amount above the balance, and
      // that balance had to equal session.balance.
      session.after = session.load ? session.balance + session.amount : session.balance - session.amount;
      // Goes back to ReadBalance, which keeps asking for as long as the scenario says so and
      // overwrites `after` with what the card reports.
      if (scenario.endlessPasses) return readBalance();
      done = true;
      return {};
    }
  }
  return {};
}

}  // namespace cardserver_sim
