/*
 * Checks an e-purse load the way the card issuer would and keeps what it learned per order id. A
 * 1309 rebuilds the load values from the card's initialise answer and stores them with the
 * verdict; another message number finds them again by order id. Both then get MAC2 for the reply's
 * date and time, and Result later recomputes the TAC from the same stored values. One mutex guards
 * the loads and the check list. Record takes it itself, so callers must release it first.
 */
#include "PurseHost.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace frontend_sim {
namespace {

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Bad hex and a wrong length both come back as an empty value, so callers need only one test.
sim::Bytes HexOr(const std::string& hex, std::size_t bytes) {
  try {
    sim::Bytes value = sim::FromHex(hex);
    if (value.size() == bytes) return value;
  } catch (const std::invalid_argument&) {
  }
  return {};
}

}  // namespace

std::string PurseHost::Load(const ReceivedRequest& request, const std::string& termNo, const std::string& date,
                            const std::string& time, std::string& loadData) {
  const std::string orderId = request.Field("m_OrderID");
  PurseCheck check{request.messageNo, orderId, false, {}};
  sim::LoadValues v;
  std::unique_lock lock(mutex_);
  if (request.messageNo == "1309") {
    const sim::Bytes init = HexOr(request.Field("m_InitReply"), 16);
    const sim::Bytes terminalId = HexOr(termNo, 6);
    const std::string amount = request.Field("m_Amt");
    const std::string balance = request.Field("m_Blance");
    if (init.empty() || terminalId.empty() || !IsDecimal(amount) || !IsDecimal(balance)) {
      check.detail = "initialise answer, terminal number, amount or balance unreadable";
      lock.unlock();
      Record(check);
      return "012059";
    }
    v.balance = sim::ReadBe32(init.data());
    // The 16 bytes hold the balance in 0-3, the counter in 4-5 (high byte first, 00 1F gives 31),
    // the random in 8-11 and MAC1 in 12-15.
    v.onlineCounter = static_cast<uint16_t>(init[4] << 8 | init[5]);
    v.random.assign(init.begin() + 8, init.begin() + 12);
    v.amount = static_cast<uint32_t>(std::strtoul(amount.c_str(), nullptr, 10));
    v.terminalId = terminalId;
    const sim::Bytes mac1(init.begin() + 12, init.end());
    const sim::Bytes sessionKey = sim::LoadSessionKey(keys_.load, v);
    if (sim::LoadMac1(sessionKey, v) != mac1) check.detail = "MAC1 does not verify";
    else if (v.balance != std::strtoul(balance.c_str(), nullptr, 10)) check.detail = "balance is not the card's";
    // A refused load is stored too, so its 1317 gets "012059" and not "000003". A repeated 1309
    // replaces the entry.
    loads_[orderId] = {v, check.detail.empty()};
  } else {
    const auto known = loads_.find(orderId);
    if (known == loads_.end()) {
      check.detail = "no load request for this order";
      lock.unlock();
      Record(check);
      return "000003";
    }
    v = known->second.values;
    if (!known->second.granted) check.detail = "MAC1 did not verify";
  }
  if (!check.detail.empty()) {
    lock.unlock();
    Record(check);
    return "012059";
  }
  // Set only for a granted load: an empty date tells Result that no MAC2 was given out.
  v.date = sim::FromHex(date);
  v.time = sim::FromHex(time);
  loads_[orderId].values = v;
  const std::string values = date + time + sim::ToHex(sim::LoadMac2(sim::LoadSessionKey(keys_.load, v), v));
  // The 0B counts the 11 bytes that follow: 4 of date, 3 of time, 4 of MAC2.
  loadData = request.Field("m_Yktno") == "318000" ? "805200000B" + values : values;
  check.ok = true;
  lock.unlock();
  Record(check);
  return "000000";
}

void PurseHost::Result(ReceivedRequest& request) {
  if (request.Field("strResult") != "1") return;
  const std::string orderId = request.Field("m_OrderID");
  std::unique_lock lock(mutex_);
  const auto known = loads_.find(orderId);
  if (known == loads_.end() || known->second.values.date.empty()) return;
  const sim::LoadValues v = known->second.values;
  lock.unlock();
  PurseCheck check{"1311", orderId, false, {}};
  char after[16];
  // Eight digits with leading zeros, as the field is sent: 1500 plus 5000 gives "00006500".
  std::snprintf(after, sizeof after, "%08u", v.balance + v.amount);
  if (request.Field("m_Tac") != sim::ToHex(sim::LoadTac(keys_.tac, v))) check.detail = "TAC is not the card's";
  else if (request.Field("m_afterBlance") != after) check.detail = "balance after is not the card's";
  check.ok = check.detail.empty();
  if (!check.ok) request.problems.push_back("1311: " + check.detail);
  Record(check);
}

bool PurseHost::Knows(const std::string& orderId) const {
  std::lock_guard lock(mutex_);
  return loads_.count(orderId) != 0;
}

std::vector<PurseCheck> PurseHost::Checks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

void PurseHost::Record(PurseCheck check) {
  std::lock_guard lock(mutex_);
  checks_.push_back(std::move(check));
}

}  // namespace frontend_sim
