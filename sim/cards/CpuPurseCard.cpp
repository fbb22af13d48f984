/*
 * Simulates a CPU purse card that answers command bytes with data and a two-byte status word.
 * Pass-through commands enter at Apdu, which locks the card, lets ApduLocked choose a handler by
 * class and instruction, and then reports the contents to the change hook if the handler set
 * changed_. Terminal commands for search, activation and random take their own path but share the
 * lock, the log of received commands and the random generator. Selecting a file or activating the
 * card drops an open purse transaction. The private handlers expect the mutex to be held already.
 */
#include "CpuPurseCard.h"

#include <stdexcept>

#include "PurseCrypto.h"

namespace sim {
namespace {

Bytes Sw(uint16_t word) { return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}; }

Bytes WithSw(Bytes data, uint16_t word = 0x9000) {
  data.push_back(static_cast<uint8_t>(word >> 8));
  data.push_back(static_cast<uint8_t>(word));
  return data;
}

bool Begins(const Bytes& bytes, const std::string& hex) {
  const Bytes head = FromHex(hex);
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// The data of a command with Lc, or nothing when the length disagrees.
// `leAllowed`: one Le byte may follow.
std::optional<Bytes> Body(const Bytes& c, bool leAllowed) {
  // The length must match Lc exactly before anything is sliced. SELECT 00A40000023F01 has 7 bytes,
  // 5 plus an Lc of 2; with `leAllowed` an eighth byte is accepted and ignored.
  if (c.size() < 5) return std::nullopt;
  const std::size_t lc = c[4];
  if (c.size() != 5 + lc && !(leAllowed && c.size() == 6 + lc)) return std::nullopt;
  return Bytes(c.begin() + 5, c.begin() + 5 + static_cast<std::ptrdiff_t>(lc));
}

// Le of a command without data (00 means 256).
std::optional<std::size_t> Le(const Bytes& c) {
  if (c.size() != 5) return std::nullopt;
  return c[4] == 0 ? 256 : c[4];
}

}  // namespace

CpuPurseCard::CpuPurseCard(Setup setup) : setup_(std::move(setup)) {
  if (setup_.uid.size() != 4 && !(setup_.searchType == 0xFF && setup_.uid.size() == 8))
    throw std::invalid_argument("CPU card: the search serial is 4 bytes (8 for type FF)");
  if (setup_.serial.size() != 8) throw std::invalid_argument("CPU card: the serial is 8 bytes");
  if (setup_.ats.empty()) {
    // The first byte is the length of the whole answer, itself included: 0D is 13, these 5 bytes
    // plus the 8 of the serial.
    setup_.ats = {0x0D, 0x78, 0x80, 0x70, 0x02};
    setup_.ats.insert(setup_.ats.end(), setup_.serial.begin(), setup_.serial.end());
  }
  // Seeding from the serial makes the random numbers repeatable: cards with the same first four
  // bytes give the same sequence for the same commands. The size check above guarantees those four
  // bytes.
  random_.seed(setup_.uid[0] << 24 | setup_.uid[1] << 16 | setup_.uid[2] << 8 | setup_.uid[3]);
}

void CpuPurseCard::SetBinary(uint8_t sfi, Bytes content) {
  std::lock_guard lock(mutex_);
  binaries_[sfi] = std::move(content);
}

Bytes CpuPurseCard::Binary(uint8_t sfi) const {
  std::lock_guard lock(mutex_);
  const auto it = binaries_.find(sfi);
  return it == binaries_.end() ? Bytes{} : it->second;
}

void CpuPurseCard::SetRecords(uint8_t sfi, std::vector<Bytes> newestFirst) {
  std::lock_guard lock(mutex_);
  records_[sfi] = std::move(newestFirst);
}

std::vector<Bytes> CpuPurseCard::Records(uint8_t sfi) const {
  std::lock_guard lock(mutex_);
  const auto it = records_.find(sfi);
  return it == records_.end() ? std::vector<Bytes>{} : it->second;
}

void CpuPurseCard::SetPin(uint8_t reference, Bytes pin) {
  std::lock_guard lock(mutex_);
  pins_[reference] = std::move(pin);
  // Setting a PIN also unblocks it, because the count of tries starts again at 3.
  triesLeft_[reference] = 3;
}

void CpuPurseCard::SetData(Bytes getDataAnswer) {
  std::lock_guard lock(mutex_);
  data_ = std::move(getDataAnswer);
}

Bytes CpuPurseCard::Ats() const {
  std::lock_guard lock(mutex_);
  return setup_.ats;
}

uint32_t CpuPurseCard::Balance() const {
  std::lock_guard lock(mutex_);
  return setup_.balance;
}

uint16_t CpuPurseCard::OnlineCounter() const {
  std::lock_guard lock(mutex_);
  return setup_.onlineCounter;
}

uint16_t CpuPurseCard::OfflineCounter() const {
  std::lock_guard lock(mutex_);
  return setup_.offlineCounter;
}

std::vector<CpuPurseCard::Transaction> CpuPurseCard::Transactions() const {
  std::lock_guard lock(mutex_);
  return transactions_;
}

std::vector<std::string> CpuPurseCard::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void CpuPurseCard::FailNext(const std::string& apduPrefix, uint16_t statusWord) {
  std::lock_guard lock(mutex_);
  failPrefix_ = apduPrefix;
  failWord_ = statusWord;
}

void CpuPurseCard::FailNextTerminalCommand(const std::string& commandPrefix, Bytes reply) {
  std::lock_guard lock(mutex_);
  failTerminalPrefix_ = commandPrefix;
  failTerminalReply_ = std::move(reply);
}

Bytes CpuPurseCard::PassThroughStatus() const {
  std::lock_guard lock(mutex_);
  return setup_.passThroughStatus;
}

void CpuPurseCard::CorruptNextMac1() {
  std::lock_guard lock(mutex_);
  corruptMac1_ = true;
}

// Advances the shared generator, so the caller must hold the mutex.
Bytes CpuPurseCard::RandomBytes(std::size_t count) {
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_());
  return bytes;
}

std::optional<Bytes> CpuPurseCard::TerminalCardCommand(const Bytes& command) {
  std::lock_guard lock(mutex_);
  // Logged before the fault check, so a command that is made to fail still shows in Received.
  received_.push_back(ToHex(command));
  if (failTerminalReply_ && Begins(command, failTerminalPrefix_)) {
    Bytes reply = std::move(*failTerminalReply_);
    // Clearing the reply makes the fault happen once; the next matching command is answered
    // normally.
    failTerminalReply_.reset();
    return reply;
  }
  // With the default setup the answer is 0A 00, the serial 5A 11 22 33, the type 20 and then 90
  // 00.
  if (command == FromHex("BC3600000100")) {
    Bytes reply = {0x0A, 0x00};
    reply.insert(reply.end(), setup_.uid.begin(), setup_.uid.end());
    reply.push_back(setup_.searchType);
    return WithSw(reply);
  }
  if (command == FromHex("BC74000000")) {
    // A fresh activation: the master file is current, no transaction is open.
    adfSelected_ = false;
    pending_.reset();
    return WithSw(setup_.ats);
  }
  if (command == FromHex("BC84000020")) return WithSw(RandomBytes(32));
  // Nothing tells the caller that this is not a command the card answers, which differs from an
  // error reply.
  return std::nullopt;
}

CpuPurseCard::Contents CpuPurseCard::Kept() const {
  std::lock_guard lock(mutex_);
  return KeptLocked();
}

// Needs the mutex held. Apdu uses this instead of Kept because std::mutex is not recursive and
// locking it again on the same thread is not allowed.
CpuPurseCard::Contents CpuPurseCard::KeptLocked() const {
  return {setup_.serial, setup_.balance, setup_.onlineCounter, setup_.offlineCounter, binaries_, records_, triesLeft_,
          transactions_};
}

bool CpuPurseCard::Restore(const Contents& contents) {
  std::lock_guard lock(mutex_);
  // Compared before anything is assigned, so contents of another card leave this one untouched.
  if (contents.serial != setup_.serial) return false;
  setup_.balance = contents.balance;
  setup_.onlineCounter = contents.onlineCounter;
  setup_.offlineCounter = contents.offlineCounter;
  // Files are replaced as a whole: one set earlier but absent from `contents` is gone afterwards.
  // PIN tries are merged instead, so a reference not named there keeps its count. The change hook
  // is not called.
  binaries_ = contents.binaries;
  records_ = contents.records;
  for (const auto& [reference, tries] : contents.triesLeft) triesLeft_[reference] = tries;
  transactions_ = contents.transactions;
  pending_.reset();
  return true;
}

void CpuPurseCard::SetChangeHook(ChangeHook hook) {
  std::lock_guard lock(mutex_);
  changeHook_ = std::move(hook);
}

Bytes CpuPurseCard::Apdu(const Bytes& c) {
  std::lock_guard lock(mutex_);
  // Cleared for each command so that an earlier change is not reported again. The setters and
  // Restore do not go through here and so do not trigger the hook.
  changed_ = false;
  Bytes reply = ApduLocked(c);
  if (changed_ && changeHook_) changeHook_(KeptLocked());
  return reply;
}

Bytes CpuPurseCard::ApduLocked(const Bytes& c) {
  received_.push_back(ToHex(c));
  // Tested before any length or class check, so even a malformed command can be given the chosen
  // status word. The word is used up by the first match.
  if (failWord_ && Begins(c, failPrefix_)) {
    const uint16_t word = *failWord_;
    failWord_.reset();
    return Sw(word);
  }
  if (c.size() < 4) return Sw(0x6700);
  if (c[0] == 0x80) {
    switch (c[1]) {
      case 0x5C:
        if (c != FromHex("805C000204")) return Sw(0x6A86);
        if (!adfSelected_) return Sw(0x6985);
        return WithSw(Be32(setup_.balance));
      case 0x50:
        if (c[2] > 1 || c[3] != 0x02) return Sw(0x6A86);
        // P1 chooses the transaction: 00 starts a load, 01 a purchase. Larger values were refused
        // above.
        return InitializeFor(c, c[2] == 0x00);
      case 0x52:
        return CreditForLoad(c);
      case 0x54:
        return DebitForPurchase(c);
      case 0x5A:
        return TransactionProof(c);
      case 0xCA:
        if (c != FromHex("80CA000009")) return Sw(0x6A86);
        return data_ ? WithSw(*data_) : Sw(0x6A88);
      default:
        return Sw(0x6D00);
    }
  }
  if (c[0] != 0x00 && c[0] != 0x04) return Sw(0x6E00);
  if (c[1] == 0x20) return Verify(c);
  return FileCommand(c);
}

Bytes CpuPurseCard::FileCommand(const Bytes& c) {
  switch (c[1]) {
    case 0xA4: {  // SELECT by file identifier
      const std::optional<Bytes> fid = Body(c, true);
      if (!fid || c[2] != 0x00 || c[3] != 0x00) return Sw(0x6A86);
      if (*fid == Bytes{0x3F, 0x00}) adfSelected_ = false;
      else if (*fid == Bytes{0x3F, 0x01}) adfSelected_ = true;
      else return Sw(0x6A82);
      // Reached only when the selection worked; a refused SELECT leaves the current file and any
      // open transaction as they were.
      pending_.reset();
      return Sw(0x9000);
    }
    case 0xB0: {  // READ BINARY by short identifier
      const std::optional<std::size_t> le = Le(c);
      // The top bit of P1 marks a short identifier in its low five bits: P1 95 reads file 15, with
      // P2 as the offset.
      if (!le || !(c[2] & 0x80)) return Sw(0x6700);
      const auto file = binaries_.find(c[2] & 0x1F);
      if (file == binaries_.end()) return Sw(0x6A82);
      const std::size_t offset = c[3];
      if (offset >= file->second.size()) return Sw(0x6B00);
      const std::size_t available = file->second.size() - offset;
      // Le 00 takes whatever is left, up to 256 bytes, and so cannot ask for too much. Any other
      // Le must fit: at offset 20 of a 30-byte file, Le 16 is answered 6C0A, meaning 10 bytes are
      // available. That count is below 255 here, so it fits the low byte.
      const std::size_t count = c[4] == 0 ? std::min<std::size_t>(available, 256) : *le;
      if (count > available) return Sw(static_cast<uint16_t>(0x6C00 | available));
      const auto from = file->second.begin() + static_cast<std::ptrdiff_t>(offset);
      return WithSw(Bytes(from, from + static_cast<std::ptrdiff_t>(count)));
    }
    case 0xD6: {  // UPDATE BINARY (class 04: secure messaging, data taken as sent)
      const std::optional<Bytes> data = Body(c, false);
      if (!data || !(c[2] & 0x80)) return Sw(0x6700);
      const auto file = binaries_.find(c[2] & 0x1F);
      if (file == binaries_.end()) return Sw(0x6A82);
      const std::size_t offset = c[3];
      // An update may fill the file to its last byte but never enlarges it; a write that would run
      // over changes nothing.
      if (offset + data->size() > file->second.size()) return Sw(0x6B00);
      std::copy(data->begin(), data->end(), file->second.begin() + static_cast<std::ptrdiff_t>(offset));
      changed_ = true;
      return Sw(0x9000);
    }
    case 0xB2: {  // READ RECORD by number, short identifier in P2
      const std::optional<std::size_t> le = Le(c);
      // P2 holds the file identifier in its upper five bits and 100 in the lower three: D4 means
      // file 1A, record addressed by number.
      if (!le || (c[3] & 0x07) != 0x04) return Sw(0x6A86);
      const auto file = records_.find(c[3] >> 3);
      if (file == records_.end()) return Sw(0x6A82);
      // Record numbers start at 1, so 0 must be refused before 1 is subtracted for the index.
      if (c[2] == 0 || c[2] > file->second.size()) return Sw(0x6A83);
      const Bytes& record = file->second[c[2] - 1];
      if (c[4] != 0 && *le > record.size()) return Sw(static_cast<uint16_t>(0x6C00 | record.size()));
      const std::size_t count = c[4] == 0 ? record.size() : *le;
      return WithSw(Bytes(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(count)));
    }
    case 0xE2: {  // APPEND RECORD: the new record becomes record 1
      const std::optional<Bytes> data = Body(c, false);
      if (!data || c[2] != 0x00 || (c[3] & 0x07) != 0) return Sw(0x6A86);
      // Appending to an identifier without records creates the file, unlike UPDATE BINARY, which
      // answers 6A82.
      auto& file = records_[c[3] >> 3];
      file.insert(file.begin(), *data);
      changed_ = true;
      return Sw(0x9000);
    }
    case 0x84: {  // GET CHALLENGE
      const std::optional<std::size_t> le = Le(c);
      if (!le || (*le != 4 && *le != 8)) return Sw(0x6700);
      return WithSw(RandomBytes(*le));
    }
    default:
      return Sw(0x6D00);
  }
}

Bytes CpuPurseCard::Verify(const Bytes& c) {
  const std::optional<Bytes> pin = Body(c, false);
  if (!pin || c[2] != 0x00) return Sw(0x6A86);
  const auto expected = pins_.find(c[3]);
  if (expected == pins_.end()) return Sw(0x6A88);
  int& tries = triesLeft_[c[3]];
  // Checked before the comparison, so a blocked PIN is refused even when it is right, and the
  // count cannot fall below zero.
  if (tries == 0) return Sw(0x6983);
  if (*pin != expected->second) {
    --tries;
    changed_ = true;
    // The last digit is the tries left: from 3, wrong PINs answer 63C2, 63C1 and 63C0, and the
    // next attempt gets 6983.
    return Sw(static_cast<uint16_t>(0x63C0 | tries));
  }
  // Must be worked out before the count is reset. A right PIN with all 3 tries left changes
  // nothing, so the hook stays quiet.
  changed_ = tries != 3;
  tries = 3;
  return Sw(0x9000);
}

}  // namespace sim
