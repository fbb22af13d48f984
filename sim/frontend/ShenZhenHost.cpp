/*
 * Drives the card through scripts, one request at a time. A 1301 or 1309 reply hands out the first
 * script, and the 1305 that brings its answers back gets either the next script or the final data.
 * The step name in the returned header selects what to do, so the sequence itself is not stored.
 * The balance, amount and load values do persist between requests, under one mutex, and each later
 * step relies on those the earlier step left. They belong to the host and not to an order, so one
 * host follows one card at a time.
 */
#include "ShenZhenHost.h"

#include <cstdio>
#include <memory>

namespace frontend_sim {

namespace {

const std::string kNotDone = "0000000000";
const std::string kDone = "FFFFFFFFFF";

// The answers a script left in the card data: "0000", the header, then
// "data" and each reply (4-character head, the card's answer, its status).
std::vector<std::string> Answers(const std::string& cardData) {
  std::vector<std::string> answers;
  // The marker cannot turn up inside an answer, because hex has no "t".
  for (std::size_t at = cardData.find("data"); at != std::string::npos;) {
    const std::size_t next = cardData.find("data", at + 4);
    const std::string reply = cardData.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
    // A reply under 8 characters counts as an empty answer, so the number of answers still matches
    // the number of commands.
    answers.push_back(reply.size() >= 8 ? reply.substr(4, reply.size() - 8) : std::string());
    at = next;
  }
  return answers;
}

}  // namespace

std::string ShenZhenHost::Script(const std::string& step, const std::vector<std::string>& commands) {
  // "READ1" is filled up with 13 zeros. The step name must not be longer than 18 characters, or
  // the subtraction wraps around.
  std::string script = step + std::string(18 - step.size(), '0');
  for (const std::string& command : commands) script += "COM" + command;
  return script;
}

void ShenZhenHost::Attach(FrontEndSim& frontEnd, std::shared_ptr<ShenZhenHost> host) {
  {
    std::lock_guard lock(host->mutex_);
    host->frontEnd_ = &frontEnd;
  }
  // The hook shares ownership of the host and keeps it alive. The front-end is held as a plain
  // pointer and must outlive its use here.
  frontEnd.SetReplyHook([host = std::move(host)](const ReceivedRequest& request, ReplyContent& content) {
    host->Answer(request, content);
  });
}

void ShenZhenHost::Answer(const ReceivedRequest& request, ReplyContent& content) {
  std::lock_guard lock(mutex_);
  content.termNo.clear();
  content.loadPin.clear();
  if (request.messageNo == "1301") {
    content.cpuQueryExtra = Script("READ1", {kSelect3F00, kSelect3F01, kGetBalance});
  } else if (request.messageNo == "1309") {
    // Kept for the 1305 that returns the LOAD1 answers. The card takes the amount as 8 hex digits:
    // 5000 becomes 00001388.
    amount_ = static_cast<std::uint32_t>(std::stoul(request.Field("m_Amt")));
    char command[64];
    std::snprintf(command, sizeof command, "BCB600001080500002" "0B01%08X%s", amount_, kTermNo);
    content.loadData = Script("LOAD1", {kSelect3F01, command});
  } else if (request.messageNo == "1305") {
    LoadRequest(request, content);
  }
}

std::vector<std::string> ShenZhenHost::Problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

void ShenZhenHost::LoadRequest(const ReceivedRequest& request, ReplyContent& content) {
  const std::string cardData = request.Field("m_CardData");
  // The step name follows the leading "0000", so it takes places 4 to 8.
  const std::string step = cardData.size() >= 9 ? cardData.substr(4, 5) : std::string();
  const std::vector<std::string> answers = Answers(cardData);
  // The steps that send another script set this back to kNotDone.
  content.scriptFlag = kDone;
  // A card command failed: the library marked the header's last four places.
  if (cardData.size() >= 22 && cardData.compare(18, 4, "FFFF") == 0) {
    if (frontEnd_) frontEnd_->Plan("1305", ReplyPlan{"011006"});
    return;
  }
  if (step == "READ1" && answers.size() == 3) {
    // The third answer is the balance in hex, after those of the two selects: "00001388" is 5000.
    balance_ = static_cast<std::uint32_t>(std::stoul(answers[2], nullptr, 16));
    content.loadRequestData = Script("READ2", {kRead05});
    content.scriptFlag = kNotDone;
  } else if (step == "READ2" && answers.size() == 1) {
    // An overdrawn purse holds its balance as a negative number.
    char values[32];
    // FFFFFF9C reads as -100 and is written as "-0000100", still 8 places wide.
    std::snprintf(values, sizeof values, "0000%08d", static_cast<std::int32_t>(balance_));
    content.loadRequestData = std::string(kCardNo) + values;
  } else if (step == "LOAD1" && answers.size() == 2 && answers[1].size() == 32) {
    const sim::Bytes init = sim::FromHex(answers[1]);
    load_.balance = sim::ReadBe32(init.data());
    load_.amount = amount_;
    load_.onlineCounter = static_cast<std::uint16_t>(init[4] << 8 | init[5]);
    load_.random.assign(init.begin() + 8, init.begin() + 12);
    load_.terminalId = sim::FromHex(kTermNo);
    // MAC2, the credit command and the later TAC must all use this reply's date and time.
    load_.date = sim::FromHex(content.date);
    load_.time = sim::FromHex(content.time);
    const sim::Bytes session = sim::LoadSessionKey(keys_.load, load_);
    if (sim::LoadMac1(session, load_) != sim::Bytes(init.begin() + 12, init.end())) problems_.push_back("MAC1");
    content.loadRequestData = Script(
        "LOAD2", {"BCB6000010805200000B" + content.date + content.time + sim::ToHex(sim::LoadMac2(session, load_))});
    content.scriptFlag = kNotDone;
  } else if (step == "LOAD2" && answers.size() == 1) {
    // Uses the values kept from LOAD1, so that step must have come before.
    if (answers[0] != sim::ToHex(sim::LoadTac(keys_.tac, load_))) problems_.push_back("TAC " + answers[0]);
    char values[64];
    // Amount, balance before and balance after, 8 digits each: 5000 on 1500 ends in 00005000,
    // 00001500, 00006500.
    std::snprintf(values, sizeof values, "%s00%08u%08u%08u", kCardNo, load_.amount, load_.balance,
                  load_.balance + load_.amount);
    content.loadRequestData = std::string(22, '0') + values;
  } else if (step != "LOCK0") {
    problems_.push_back("unexpected script answers: " + cardData);
  }
}

}  // namespace frontend_sim
