// The purse commands of the simulated CPU card.
#include "CpuPurseCard.h"
#include "PurseCrypto.h"

namespace sim {
namespace {

constexpr uint8_t kLoadType = 0x02;
constexpr uint8_t kPurchaseType = 0x06;
constexpr uint8_t kLoadFile = 0x18;
constexpr std::size_t kLoadFileRecords = 10;

Bytes Sw(uint16_t word) { return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}; }

Bytes WithOk(Bytes data) {
  data.push_back(0x90);
  data.push_back(0x00);
  return data;
}

// Yields the lc data bytes after the five-byte header, or nothing when the length is wrong. One
// extra trailing byte is allowed: for lc 0x0B a command of 16 or 17 bytes passes, and its fifth
// byte must be 0x0B either way.
std::optional<Bytes> Body(const Bytes& c, std::size_t lc) {
  if (c.size() < 5 || c[4] != lc || (c.size() != 5 + lc && c.size() != 6 + lc)) return std::nullopt;
  return Bytes(c.begin() + 5, c.begin() + 5 + static_cast<std::ptrdiff_t>(lc));
}

// Does no bounds check: from + count must lie within bytes. Callers slice data whose length Body
// has already fixed.
Bytes Part(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

}  // namespace

// 80 50 00|01 02 0B: key index, amount, terminal id.
Bytes CpuPurseCard::InitializeFor(const Bytes& c, bool load) {
  const std::optional<Bytes> data = Body(c, 0x0B);
  if (!data) return Sw(0x6700);
  if (!adfSelected_) return Sw(0x6985);
  if ((*data)[0] != 0x01) return Sw(0x9403);
  Pending p;
  p.load = load;
  p.amount = ReadBe32(data->data() + 1);
  p.terminalId = Part(*data, 5, 6);
  p.random = RandomBytes(4);
  if (load) {
    // The sum is taken in 64 bits because a 32-bit one could wrap: balance 1 plus amount
    // 0xFFFFFFFF would come out as 0 and pass the limit.
    if (static_cast<uint64_t>(setup_.balance) + p.amount > setup_.maxBalance) return Sw(0x9402);
    p.counter = setup_.onlineCounter;
    // Date and time stay empty because the terminal sends them only with the credit; neither the
    // session key nor MAC1 covers them.
    LoadValues v{setup_.balance, p.amount, p.counter, p.random, p.terminalId, {}, {}};
    p.sessionKey = LoadSessionKey(setup_.keys.load, v);
    Bytes mac1 = LoadMac1(p.sessionKey, v);
    // Spoils one bit of a single MAC1 and disarms itself, so the next load gets a correct one.
    if (corruptMac1_) {
      mac1[0] ^= 0x01;
      corruptMac1_ = false;
    }
    // A new initialisation replaces an unfinished one of either kind, whereas a refused one
    // returns earlier and leaves the previous one pending.
    pending_ = p;
    return WithOk(Concat({Be32(setup_.balance), Be16(p.counter), {setup_.keyVersion, setup_.algorithm}, p.random, mac1}));
  }
  if (p.amount > setup_.balance) return Sw(0x9401);
  p.counter = setup_.offlineCounter;
  pending_ = p;
  // Balance, counter, overdraft limit, key version, algorithm, random.
  return WithOk(Concat({Be32(setup_.balance), Be16(p.counter), {0x00, 0x00, 0x00}, {setup_.keyVersion, setup_.algorithm},
                        p.random}));
}

// 80 52 00 00 0B: date, time, MAC2.
Bytes CpuPurseCard::CreditForLoad(const Bytes& c) {
  const std::optional<Bytes> data = Body(c, 0x0B);
  if (!data || c[2] != 0x00 || c[3] != 0x00) return Sw(0x6700);
  if (!adfSelected_ || !pending_ || !pending_->load) return Sw(0x6985);
  // The pending load is copied and cleared before MAC2 is compared, so one initialisation allows
  // one attempt. After a 9302 the terminal has to initialise again.
  const Pending p = *pending_;
  pending_.reset();
  LoadValues v{setup_.balance, p.amount, p.counter, p.random, p.terminalId, Part(*data, 0, 4), Part(*data, 4, 3)};
  const Bytes mac2 = LoadMac2(p.sessionKey, v);
  if (mac2 != Part(*data, 7, 4)) return Sw(0x9302);
  // Built before the balance and counter move: the record holds the counter the load started with,
  // and v still carries the old balance, to which LoadTac adds the amount itself.
  Transaction t{kLoadType, p.counter, p.amount, setup_.balance + p.amount, p.terminalId, v.date, v.time, mac2,
                LoadTac(setup_.keys.tac, v)};
  setup_.balance += p.amount;
  ++setup_.onlineCounter;
  Keep(t);
  return WithOk(t.tac);
}

// 80 54 01 00 0F: terminal sequence, date, time, MAC1.
Bytes CpuPurseCard::DebitForPurchase(const Bytes& c) {
  const std::optional<Bytes> data = Body(c, 0x0F);
  if (!data || c[2] != 0x01 || c[3] != 0x00) return Sw(0x6700);
  if (!adfSelected_ || !pending_ || pending_->load) return Sw(0x6985);
  const Pending p = *pending_;
  pending_.reset();
  // The 15 data bytes are sequence (0 to 3), date (4 to 7), time (8 to 10) and MAC1 (11 to 14).
  PurchaseValues v{p.amount, p.counter, p.random, p.terminalId, Part(*data, 0, 4), Part(*data, 4, 4),
                   Part(*data, 8, 3)};
  // Unlike a load, the session key can't be made at initialisation: it depends on the terminal
  // sequence, which first arrives here.
  const Bytes sessionKey = PurchaseSessionKey(setup_.keys.purchase, v);
  if (PurchaseMac1(sessionKey, v) != Part(*data, 11, 4)) return Sw(0x9302);
  // Tested again although initialisation did so, because the unsigned subtraction below would wrap
  // if the balance were now smaller than the amount.
  if (p.amount > setup_.balance) return Sw(0x9401);
  Transaction t{kPurchaseType, p.counter, p.amount, setup_.balance - p.amount, p.terminalId, v.date, v.time,
                PurchaseMac2(sessionKey, v), PurchaseTac(setup_.keys.tac, v)};
  setup_.balance -= p.amount;
  ++setup_.offlineCounter;
  Keep(t);
  // The order is TAC then MAC2, the reverse of what TransactionProof returns.
  return WithOk(Concat({t.tac, t.mac2}));
}

// 80 5A 00 type 02 counter: the MAC2 and TAC of the transaction after which
// the counter has this value.
Bytes CpuPurseCard::TransactionProof(const Bytes& c) {
  const std::optional<Bytes> data = Body(c, 0x02);
  if (!data || c[2] != 0x00) return Sw(0x6700);
  const uint16_t counter = static_cast<uint16_t>((*data)[0] << 8 | (*data)[1]);
  // Searches from the newest transaction back. Records hold the counter from before the
  // transaction, so the one stored with 5 is found by asking for 6; the cast makes 0xFFFF match 0.
  for (auto t = transactions_.rbegin(); t != transactions_.rend(); ++t)
    if (t->type == c[3] && static_cast<uint16_t>(t->counter + 1) == counter) return WithOk(Concat({t->mac2, t->tac}));
  return Sw(0x9406);
}

void CpuPurseCard::Keep(const Transaction& t) {
  changed_ = true;
  transactions_.push_back(t);
  // The record of file 18: counter, overdraft, amount, type, terminal, date, time.
  auto& file = records_[kLoadFile];
  // Loads and purchases share this file. Each record is 2+3+4+1+6+4+3 = 23 bytes and goes in
  // front, so the pop below drops the oldest once there are eleven.
  file.insert(file.begin(), Concat({Be16(t.counter), {0x00, 0x00, 0x00}, Be32(t.amount), {t.type}, t.terminalId,
                                    t.date, t.time}));
  if (file.size() > kLoadFileRecords) file.pop_back();
}

}  // namespace sim
