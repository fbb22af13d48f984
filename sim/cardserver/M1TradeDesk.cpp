/*
 * Runs the M1-card side of a trade by handing the terminal card scripts and reading their answers.
 * A first pass opens a session under a new server sequence. Operation "0" then repeats read passes
 * until the balance is known, while operation "1" gets its order number at once and goes on to a
 * write-back, which reads the purse and hands out the script that changes it. The result message
 * is compared with what that write-back stored. Sessions are found by sequence, by order number,
 * or by terminal when the terminal never received a sequence.
 */
#include "M1TradeDesk.h"

#include "CardScripts.h"
#include "DeskCommon.h"
#include "M1Packet.h"

namespace cardserver_sim {
namespace {

constexpr std::size_t kTradeBody = 155;  // body of "110101" up to its card data
constexpr int kPurseBlock = 8;
constexpr int kRandomBlocks = 4;  // 32 bytes: "BC84000020"
const std::string kScriptAnswerHead = "01" + std::string(32, '0');

void Fail(CardServerRequest& request, ReplyDraft& reply, const char* code, const std::string& problem) {
  request.problems.push_back(problem);
  reply.code = code;
}

}  // namespace

void M1TradeDesk::Answer(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                         const std::string& dateTime, ReplyDraft& reply) {
  std::lock_guard lock(mutex_);
  // Every other kind goes to the write-back. Results have their own entry point, which takes the
  // same lock.
  if (request.kind == MessageKind::M1Trade) Trade(request, plan, scenario, dateTime, reply);
  else WriteBack(request, plan, scenario, dateTime, reply);
}

// Records how many random blocks and returned answers the script produces. ReadPurse cuts the next
// answer by these two numbers, so they must match the script last sent.
std::string M1TradeDesk::ReadScript(Session& session, int randomBlocks) {
  session.randomBlocks = randomBlocks;
  session.returned = 1;
  const sim::Bytes uid = sim::FromHex(session.uid);
  return M1Script(randomBlocks, {{true, '0', sim::M1Packet().ForCard(uid).Read(kPurseBlock, session.key).Hex()}});
}

// On false the reply code is already set and the caller only has to leave. An answer that cannot
// be cut is a problem of the request; one that can be cut but holds no value block is a failed
// card check.
bool M1TradeDesk::ReadPurse(CardServerRequest& request, const Session& session, std::uint32_t& balance,
                            ReplyDraft& reply) {
  std::string problem;
  const auto data = ReadM1Answer(request.Field("cardData"), session.randomBlocks, session.returned, problem);
  if (!data) {
    Fail(request, reply, kFormatRefused, problem);
    return false;
  }
  // A value block: the value, its complement, the value, little-endian.
  const sim::Bytes block = sim::FromHex(data->front());
  // Lowest byte first: F4 01 00 00 gives 500. The casts come before the shifts so that a high top
  // byte is not shifted into the sign of an int.
  const auto word = [&](int at) {
    return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8 |
           static_cast<std::uint32_t>(block[at + 2]) << 16 | static_cast<std::uint32_t>(block[at + 3]) << 24;
  };
  // The size is tested first because word() reads up to byte 15. For 500 the middle word must be
  // FFFFFE0B, stored as 0B FE FF FF.
  if (block.size() != 16 || word(0) != word(8) || word(0) != ~word(4)) {
    reply.code = kCardCheckFailed;
    reply.checks.push_back({request.type, session.orderId1, false, "the purse block is no value block"});
    return false;
  }
  balance = word(0);
  return true;
}

// Finds or opens the session first, then answers by operation. The checks of a later pass come
// before any change to the session, so a refused pass can be sent again.
void M1TradeDesk::Trade(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                        const std::string& dateTime, ReplyDraft& reply) {
  const bool first = request.Field("passMark") == "0";
  const std::string operation = request.Field("operation");
  const std::string block = request.Field("cardData");
  const std::string terminal = request.Field("posid");
  std::string seq = request.Field("m_SvrSeq");
  Session* session = nullptr;
  if (first) {
    if (seq != std::string(9, '0') || request.Field("m_OrderID1") != std::string(20, '0'))
      return Fail(request, reply, kFormatRefused, "a first pass carries zeros as m_SvrSeq and m_OrderID1");
    // "01", 32 zeros, the block image of whole blocks; block 0 begins with the serial.
    if (block.size() < kScriptAnswerHead.size() + 32 || block.compare(0, 34, kScriptAnswerHead) != 0 ||
        (block.size() - 34) % 32 != 0)
      return Fail(request, reply, kFormatRefused, "cardData: a first pass carries \"01\", 32 zeros and whole blocks");
    // The digit '2' leads this desk's sequences and order numbers, so the first sequence is
    // "200000001".
    seq = ServerSequence('2', ++sequences_);
    session = &sessions_[seq];
    // The first four bytes of block 0, eight hex characters, come right after the 34-character
    // head. The sector key is derived from them.
    session->uid = block.substr(34, 8);
    session->key = sim::M1SectorKey(keys_.m1Root, sim::FromHex(session->uid));
    session->operation = operation;
    // Without a number from the scenario, the serial is written as a decimal: "000000FF" gives
    // "0000000255", filled with blanks to 20 characters.
    session->cardNo = Padded(scenario.m1CardNo.empty() ? Dec("%010llu", std::stoul(session->uid, nullptr, 16))
                                                       : scenario.m1CardNo,
                             20);
  } else {
    // The control takes the sequence only from a first reply with card data;
    // after one without, its later passes carry zeros.
    if (seq == std::string(9, '0')) {
      // Zeros say nothing about the session, so the terminal id leads to the sequence that was set
      // aside for it.
      const auto waiting = unsequenced_.find(terminal);
      if (waiting == unsequenced_.end())
        return Fail(request, reply, kUnknownTrade,
                    "m_SvrSeq: zeros, and no card information of terminal " + terminal + " went on without one");
      seq = waiting->second;
    } else if (const auto found = sessions_.find(seq); found != sessions_.end() && !found->second.sequenceTaken) {
      return Fail(request, reply, kFormatRefused,
                  "m_SvrSeq: \"" + seq + "\" came with a first reply without card data: zeros expected");
    }
    const auto found = sessions_.find(seq);
    if (found == sessions_.end())
      return Fail(request, reply, kUnknownTrade, "m_SvrSeq: \"" + seq + "\" is no sequence of this server");
    session = &found->second;
    // A session of operation "1" gets no second pass here; it continues with the write-back.
    if (operation != session->operation || session->operation != "0")
      return Fail(request, reply, kFormatRefused, "operation: only card information takes more than one pass");
    if (request.Field("m_OrderID1") != std::string(20, '0'))
      return Fail(request, reply, kFormatRefused, "m_OrderID1: zeros until the card information is done");
  }

  reply.body = BodyOf(request).substr(0, kTradeBody);
  reply.code = plan.result;
  reply.Put(180, seq);
  // The default while more passes are needed; it is overwritten with "3" once the balance is
  // known.
  reply.Put(244, "1");
  // The write-back must repeat this time as its trade time, so the session keeps it.
  session->replyDateTime = dateTime;
  std::string script;
  if (operation == "1") {
    session->sequenceTaken = true;
    session->orderId1 = OrderNumber('2', ++orderCount_);
    // Lets the result message, which is looked up by order number, find its way back to the
    // session.
    orders_[session->orderId1] = seq;
    reply.Put(124, session->cardNo);
    reply.Put(144, session->orderId1);
    if (plan.fault != Fault::EmptyCardData) script = ReadScript(*session, kRandomBlocks);
    return reply.CardDataAndTail(script);
  }
  std::uint32_t balance = 0;
  bool known = false;
  // A first pass can know the balance only from the scenario. A later pass takes it from the
  // answer to the previous read script; if that answer is empty, the balance stays unknown and
  // another read follows.
  if (first && scenario.knownBalance) {
    balance = *scenario.knownBalance;
    known = true;
  } else if (!first && !block.empty()) {
    if (!ReadPurse(request, *session, balance, reply)) return;
    known = true;
  }
  // With endlessPasses even a known balance does not finish the card information, and the terminal
  // is given another read script.
  if (known && !scenario.endlessPasses) {
    session->orderId1 = OrderNumber('2', ++orderCount_);
    orders_[session->orderId1] = seq;
    reply.Put(124, session->cardNo);
    reply.Put(144, session->orderId1);
    reply.Put(236, Dec("%08llu", balance));
    reply.Put(244, "3");
    // Another first pass of the same terminal may have replaced the entry, so it is removed only
    // if it still names this session.
    if (unsequenced_.contains(terminal) && unsequenced_[terminal] == seq) unsequenced_.erase(terminal);
  } else if (plan.fault != Fault::EmptyCardData) {
    script = ReadScript(*session, 0);
  }
  if (first) {
    // Decided by the first reply alone. A script in a later pass does not change it, so a terminal
    // that began without a sequence goes on sending zeros.
    session->sequenceTaken = !script.empty();
    if (script.empty() && !known) unsequenced_[terminal] = seq;
  }
  reply.CardDataAndTail(script);
}

void M1TradeDesk::WriteBack(CardServerRequest& request, const ReplyPlan& plan, const Scenario& scenario,
                            const std::string& dateTime, ReplyDraft& reply) {
  const std::string seq = request.Field("m_SvrSeq");
  const auto found = sessions_.find(seq);
  // A card information session also has a sequence, but it must not lead to a write.
  if (found == sessions_.end() || found->second.operation != "1")
    return Fail(request, reply, kUnknownTrade, "m_SvrSeq: \"" + seq + "\" is no load or debit of this server");
  Session& session = found->second;
  const auto same = [&](const char* name, const std::string& expected) {
    if (request.Field(name) != expected)
      request.problems.push_back(std::string(name) + ": \"" + request.Field(name) + "\" where this trade has \"" +
                                 expected + "\"");
  };
  const std::size_t before = request.problems.size();
  same("m_OrderID1", session.orderId1);
  same("m_CardNo", session.cardNo);
  // An operation "1" learns its balance only from the read answer below, so the request can carry
  // nothing but zeros.
  same("m_Blance", "00000000");
  same("g_strTradeTime", session.replyDateTime);
  if (request.problems.size() != before) {
    reply.code = kFormatRefused;
    return;
  }
  std::uint32_t balance = 0;
  if (!ReadPurse(request, session, balance, reply)) return;
  // Balance, amount and direction are kept for the result message, which is checked against them.
  session.before = balance;
  session.amount = Number(request.Field("m_Amt"));
  session.debit = scenario.m1Debits;
  // Replaced only after the old time was compared above. A repeated write-back must then carry the
  // time of this reply.
  session.replyDateTime = dateTime;
  reply.body = BodyBeforeCardData(request);
  reply.Put(331, Dec("%08llu", balance));
  // A debit of exactly the balance passes. A load is never held back by the balance.
  reply.code = session.debit && session.amount > balance ? kBalanceTooLow : plan.result;
  std::string script;
  if (reply.code == kOk && plan.fault != Fault::EmptyCardData) {
    sim::M1Packet packet;
    packet.ForCard(sim::FromHex(session.uid));
    const auto amount = static_cast<std::int32_t>(session.amount);
    if (session.debit) packet.Decrement(kPurseBlock, session.key, amount);
    else packet.Increment(kPurseBlock, session.key, amount);
    script = M1Script(0, {{false, '1', packet.Hex()}});
    // Set only when a write script was built; a result reported as written fails without it.
    session.writeBack = true;
  }
  reply.CardDataAndTail(script);
}

void M1TradeDesk::Result(CardServerRequest& request, const ReplyPlan& plan, ReplyDraft& reply) {
  // Taken here because this method is called directly and not through Answer.
  std::lock_guard lock(mutex_);
  reply.body = BodyOf(request);
  reply.code = plan.result;
  const std::string order = Trimmed(request.Field("m_OrderID1"));
  PurseCheck check{request.type, order, false, {}};
  const auto seq = orders_.find(order);
  const bool load = request.kind == MessageKind::LoadResult;
  // The end test comes first, so the iterator is not used when the order is unknown. Finished card
  // information has order numbers too, which is why the operation is tested as well.
  if (seq == orders_.end() || sessions_[seq->second].operation != "1") {
    check.detail = "no M1 trade of this order number";
    reply.code = kUnknownTrade;
    reply.checks.push_back(check);
    return;
  }
  const Session& s = sessions_[seq->second];
  std::string mismatch;
  const auto differs = [&](const char* name, const std::string& expected) {
    if (mismatch.empty() && request.Field(name) != expected)
      mismatch = std::string(name) + " \"" + request.Field(name) + "\", expected \"" + expected + "\"";
  };
  // Expected for written and unwritten cards alike: no TAC is computed for this kind of card.
  differs("m_strTac", "00000000");
  if (request.Field("resultFlag") == "1") {
    check.detail = "not written";
  } else if (!s.writeBack) {
    // Assigned directly, so it replaces a TAC difference found above; the missing script is the
    // more basic reason.
    mismatch = "written, but no write script was handed out";
  } else if (s.debit == load) {
    mismatch = load ? "a load result of a debit" : "a debit result of a load";
  } else {
    differs("m_Amt", Dec("%08llu", s.amount));
    differs("m_Blance", Dec("%08llu", s.before));
    // From 1000 with an amount of 300, a load must report "00001300" and a debit "00000700".
    differs("m_afterBlance", Dec("%08llu", load ? s.before + s.amount : s.before - s.amount));
    differs("m_CardSeq", "00000000");
    if (!load) differs("m_strMac2", "00000000");
    check.detail = "written: balance after verified";
  }
  check.ok = mismatch.empty();
  // The first difference takes the place of the text chosen for the good case.
  if (!check.ok) check.detail = mismatch;
  reply.checks.push_back(check);
}

}  // namespace cardserver_sim
