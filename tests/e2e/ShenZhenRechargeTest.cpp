// Shenzhen recharges end to end: the card front-end reads and loads the card
// by command scripts that the library runs on it, pass after pass, and may
// have the card locked instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "PurseCrypto.h"
#include "RechargeFixture.h"

namespace e2e {
namespace {

using sim::FromHex;
using sim::ToHex;
using Numbers = std::vector<std::string>;

const std::string kSelect3F00 = "BCB600000700A40000023F00";
const std::string kSelect3F01 = "BCB600000700A40000023F01";
const std::string kGetBalance = "BCB6000005805C000204";
const std::string kRead05 = "BCB600000500B0850010";
const std::string kCardNo = "328765432";  // the front-end's number of the card
const std::string kTermNo = "0A1B2C3D4E5F";
const std::string kNotDone = "0000000000";
const std::string kDone = "FFFFFFFFFF";

// An 18-character script header naming the step, then the commands.
std::string Script(const std::string& step, const std::vector<std::string>& commands) {
  std::string script = step + std::string(18 - step.size(), '0');
  for (const std::string& command : commands) script += "COM" + command;
  return script;
}

// The Shenzhen front-end's side of the scripts: reads the balance, then the
// card's file (two passes); loads by initialise and credit (two passes),
// checking MAC1 and the TAC with the card keys.
class ShenZhenHost {
 public:
  explicit ShenZhenHost(sim::CardKeys keys) : keys_(std::move(keys)) {}

  void Answer(const frontend_sim::ReceivedRequest& request, frontend_sim::ReplyContent& content) {
    std::lock_guard lock(mutex_);
    content.termNo.clear();
    content.loadPin.clear();
    if (request.messageNo == "1301") {
      content.cpuQueryExtra = Script("READ1", {kSelect3F00, kSelect3F01, kGetBalance});
    } else if (request.messageNo == "1309") {
      amount_ = static_cast<uint32_t>(std::stoul(request.Field("m_Amt")));
      char command[64];
      std::snprintf(command, sizeof command, "BCB600001080500002" "0B01%08X%s", amount_, kTermNo.c_str());
      content.loadData = Script("LOAD1", {kSelect3F01, command});
    } else if (request.messageNo == "1305") {
      LoadRequest(request, content);
    }
  }

  std::vector<std::string> Problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
  }

 private:
  // The answers a script left in the card data: "0000", the header, then
  // "data" and each reply (4-character head, the card's answer, its status).
  static std::vector<std::string> Answers(const std::string& cardData) {
    std::vector<std::string> answers;
    for (std::size_t at = cardData.find("data"); at != std::string::npos;) {
      const std::size_t next = cardData.find("data", at + 4);
      const std::string reply = cardData.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
      answers.push_back(reply.size() >= 8 ? reply.substr(4, reply.size() - 8) : std::string());
      at = next;
    }
    return answers;
  }

  void LoadRequest(const frontend_sim::ReceivedRequest& request, frontend_sim::ReplyContent& content) {
    const std::string cardData = request.Field("m_CardData");
    const std::string step = cardData.size() >= 9 ? cardData.substr(4, 5) : std::string();
    const std::vector<std::string> answers = Answers(cardData);
    content.scriptFlag = kDone;
    if (step == "READ1" && answers.size() == 3) {
      balance_ = static_cast<uint32_t>(std::stoul(answers[2], nullptr, 16));
      content.loadRequestData = Script("READ2", {kRead05});
      content.scriptFlag = kNotDone;
    } else if (step == "READ2" && answers.size() == 1) {
      char values[32];
      std::snprintf(values, sizeof values, "0000%08u", balance_);
      content.loadRequestData = kCardNo + values;
    } else if (step == "LOAD1" && answers.size() == 2 && answers[1].size() == 32) {
      const sim::Bytes init = FromHex(answers[1]);
      load_.balance = sim::ReadBe32(init.data());
      load_.amount = amount_;
      load_.onlineCounter = static_cast<uint16_t>(init[4] << 8 | init[5]);
      load_.random.assign(init.begin() + 8, init.begin() + 12);
      load_.terminalId = FromHex(kTermNo);
      load_.date = FromHex(content.date);
      load_.time = FromHex(content.time);
      const sim::Bytes session = sim::LoadSessionKey(keys_.load, load_);
      if (sim::LoadMac1(session, load_) != sim::Bytes(init.begin() + 12, init.end())) problems_.push_back("MAC1");
      content.loadRequestData = Script(
          "LOAD2", {"BCB6000010805200000B" + content.date + content.time + ToHex(sim::LoadMac2(session, load_))});
      content.scriptFlag = kNotDone;
    } else if (step == "LOAD2" && answers.size() == 1) {
      if (answers[0] != ToHex(sim::LoadTac(keys_.tac, load_))) problems_.push_back("TAC " + answers[0]);
      char values[64];
      std::snprintf(values, sizeof values, "%s00%08u%08u%08u", kCardNo.c_str(), load_.amount, load_.balance,
                    load_.balance + load_.amount);
      content.loadRequestData = std::string(22, '0') + values;
    } else if (step != "LOCK0") {
      problems_.push_back("unexpected script answers: " + cardData);
    }
  }

  const sim::CardKeys keys_;
  mutable std::mutex mutex_;
  uint32_t balance_ = 0;
  uint32_t amount_ = 0;
  sim::LoadValues load_;
  std::vector<std::string> problems_;
};

class ShenZhenRecharge : public RechargeFixture {
 protected:
  void SetUp() override {
    RechargeFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sim::CpuPurseCard::Setup setup;
    setup.keys = keys_;
    setup.balance = 1000;
    setup.onlineCounter = 5;
    card_ = std::make_shared<sim::CpuPurseCard>(setup);
    card_->SetBinary(0x05, FromHex(std::string(32, '5')));
    world_->terminal->InsertCard(card_);
    host_ = std::make_shared<ShenZhenHost>(keys_);
    FrontEnd().SetReplyHook([host = host_](const frontend_sim::ReceivedRequest& request,
                                           frontend_sim::ReplyContent& content) { host->Answer(request, content); });
    Returns("ChangeCity", {"深圳"});
  }

  void TearDown() override {
    FrontEnd().SetReplyHook({});
    RechargeFixture::TearDown();
  }

  std::shared_ptr<sim::CpuPurseCard> card_;
  std::shared_ptr<ShenZhenHost> host_;
};

TEST_F(ShenZhenRecharge, ScriptPassesReadAndLoadTheCard) {
  const LibraryReply read = Returns("SZReadCardInfo", {"4", "50"});
  EXPECT_EQ(read.values, (Numbers{kCardNo + std::string(11, ' '), "10"}));
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305"}));
  Returns("SZReloadDebit_Before", {"4", "50"});
  EXPECT_FALSE(KeptResult()) << "no provisional record for Shenzhen";
  PayOnTheBankPage();
  Returns("SZReloadDebit_after", {"4", "50"});

  EXPECT_EQ(card_->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1307", "1309", "1305", "1305", "1311"}));
  const auto results = Received("1311");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Field("strResult"), "1");
  EXPECT_EQ(results[0].Field("m_afterBlance"), "00006000");
  EXPECT_EQ(results[0].Field("m_OrderID"), FrontEnd().LastOrderId());
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
  EXPECT_EQ(Returns("GetResult").Value(), "60");
}

TEST_F(ShenZhenRecharge, UnfinishedPaidOrderIsLoadedAfterTheRead) {
  Returns("SZReadCardInfo", {"4", "50"});
  const std::string orderId = "20240228000000000009";
  // orderid, cardno, cardmianhao, yktid, cityid, posid, cityname, orderflagid, orderflagname, amt, ordertime
  Returns("SZReloadDebit", {"4", "50", orderId, kCardNo, kCardNo, "518000", "1755", E2eWorld::kTerminalId, "深圳",
                            "F0002", "未圈存", "50.00", "2024-02-28 10:00:00"});
  EXPECT_EQ(card_->Balance(), 6000u);
  EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305", "1307", "1309", "1305", "1305", "1311"}));
  EXPECT_EQ(Received("1307").at(0).Field("R3"), orderId);
  EXPECT_EQ(Received("1309").at(0).Field("R2"), orderId);
  EXPECT_EQ(Received("1309").at(0).Field("m_Action"), "8");
  const auto result = Received("1311").at(0);
  EXPECT_EQ(result.Field("strResult"), "1");
  EXPECT_EQ(result.Field("m_afterBlance"), "00006000");
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

TEST_F(ShenZhenRecharge, CardTheFrontEndWantsLockedIsLockedAndRefused) {
  frontend_sim::ReplyContent content = FrontEnd().Content();
  content.queryFlags = "002";
  content.lockData = Script("LOCK0", {kSelect3F01, kGetBalance});
  FrontEnd().SetContent(content);

  EXPECT_EQ(Call("SZReadCardInfo", {"4", "50"}).Outcome(), "MyRunTimeError:卡片已锁卡，请联系通卡公司！");
  EXPECT_EQ(Messages(), (Numbers{"1301", "1313", "1305"}));
  // The lock script ran on the card.
  const auto sent = world_->terminal->Commands();
  const Numbers lockScript{kSelect3F01, kGetBalance};
  EXPECT_NE(std::search(sent.begin(), sent.end(), lockScript.begin(), lockScript.end()), sent.end());
  EXPECT_EQ(card_->Balance(), 1000u);
  EXPECT_EQ(host_->Problems(), Numbers{});
  ExpectWellFormedRequests();
  EXPECT_FALSE(KeptResult());
  ExpectReleased();
}

}  // namespace
}  // namespace e2e
