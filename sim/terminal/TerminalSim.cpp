/*
 * Answers terminal commands from a small state machine that tests can disturb. Process logs a
 * command, then applies a hang, the delay and a queued reply in that order, and only then asks
 * Answer. Answer handles the terminal's own commands and hands card commands to CardCommand, which
 * plays out absences and field changes around CardReply. One mutex guards all the state, and one
 * condition variable serves the delays, the hangs and WaitForHang.
 */
#include "TerminalSim.h"

#include <algorithm>
#include <iterator>


namespace sim {
namespace {

// Status words as plain arrays: no static destructor races a late worker.
constexpr uint8_t kOk[] = {0x90, 0x00};
constexpr uint8_t kUnknown[] = {0x6D, 0x00};
constexpr uint8_t kNoCard[] = {0x6A, 0x82};
constexpr uint8_t kNotSelected[] = {0x69, 0x86};
constexpr uint8_t kWrongLength[] = {0x67, 0x00};

Bytes Sw(const uint8_t (&word)[2]) { return Bytes(word, word + 2); }

bool StartsWith(const Bytes& bytes, std::string_view hex) {
  const Bytes head = FromHex(hex);
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

Bytes WithOk(Bytes bytes) {
  bytes.insert(bytes.end(), std::begin(kOk), std::end(kOk));
  return bytes;
}

}  // namespace

TerminalSim::TerminalSim() : TerminalSim(Identity{}) {}

TerminalSim::TerminalSim(Identity identity) : identity_(std::move(identity)), dataBlock_(128) {
  // Gives 128 distinct bytes: A0, A1, A2 and so on, with 80 at index 0x20 and DF at the end.
  for (std::size_t i = 0; i < dataBlock_.size(); ++i) dataBlock_[i] = static_cast<uint8_t>(0xA0 ^ i);
}

Bytes TerminalSim::Process(const Bytes& command, Face face) {
  bool hang = false;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(ToHex(command));
    commandTimes_.push_back(std::chrono::steady_clock::now());
    // The hang is only claimed here and served after the lock is dropped, because Hang takes the
    // same non-recursive mutex itself.
    if (hangsToCome_ > 0) {
      --hangsToCome_;
      hang = true;
    }
    delay = delay_;
  }
  if (hang) Hang();
  std::unique_lock lock(mutex_);
  // The wait gives up the mutex, so other calls get through meanwhile. A notification for a hang
  // does not end it early, since the predicate looks at shutdown_ alone.
  if (delay.count() > 0) cv_.wait_for(lock, delay, [&] { return shutdown_; });
  // A queued reply bypasses the model, so the command has no effect: a select answered this way
  // leaves selected_ as it was. The queue is read after the hang and the delay, so a reply queued
  // during them still counts.
  if (!queued_.empty()) {
    Bytes reply = std::move(queued_.front());
    queued_.pop_front();
    return reply;
  }
  const auto start = std::chrono::steady_clock::now();
  Bytes reply = Answer(command, face);
  answerTime_ += std::chrono::steady_clock::now() - start;
  return reply;
}

std::chrono::nanoseconds TerminalSim::AnswerTime() const {
  std::lock_guard lock(mutex_);
  return answerTime_;
}

// Runs with mutex_ held by Process. The update handler and the card model are called under that
// lock, so they must not call this object's locking methods.
Bytes TerminalSim::Answer(const Bytes& command, Face face) {
  const auto is = [&](std::string_view hex) { return command == FromHex(hex); };
  const char type = identity_.type;
  if (updateMode_) return updateHandler_ ? updateHandler_(command) : Sw(kOk);
  if (is("FF00000014")) return Identification();
  if (is("00A40000023F01")) {
    selected_ = true;
    return Sw(kOk);
  }
  if (StartsWith(command, "00D68B0082")) {
    if (!selected_) return Sw(kNotSelected);
    // Five header bytes and 0x82 data bytes make 135; the 130 after the header are kept.
    if (command.size() != 5 + 0x82) return Sw(kWrongLength);
    record_.assign(command.begin() + 5, command.end());
    return Sw(kOk);
  }
  if (is("00B0850280")) return selected_ ? WithOk(dataBlock_) : Sw(kNotSelected);
  if (is("BCC7000000") || is("BFBB030000") || is("BFBB000000")) return type == '2' ? Sw(kUnknown) : Sw(kOk);
  if (is("BFDE000000") || is("BFDF000000")) return type == '4' ? Sw(kOk) : Sw(kUnknown);
  if (StartsWith(command, "BFDC000003") || StartsWith(command, "BFDD000003")) {
    if (type != '4') return Sw(kUnknown);
    return command.size() == 8 ? Sw(kOk) : Sw(kWrongLength);
  }
  // Type "4" with BFAC compares true with true and is refused; type "2" with BFAC compares false
  // with true and goes on. An empty pattern is never matched, so type "4" cannot be switched until
  // one is set.
  if (is("BFAC000600") || (!updatePattern_.empty() && command == updatePattern_)) {
    // Type "4" takes only its own pattern, every other type only BFAC.
    if ((type == '4') == is("BFAC000600")) return Sw(kUnknown);
    // Only noted here; commands are still answered normally until Replug.
    updateRequested_ = true;
    return Sw(kOk);
  }
  if (StartsWith(command, "BCB60000")) {
    // The size test must come first, as it makes command[4] readable. A ten-byte command must
    // carry 5 there.
    if (command.size() < 5 || command[4] != command.size() - 5) return Sw(kWrongLength);
    return CardCommand(command, face);
  }
  if (command.size() >= 2 && command[0] == 0xBC &&
      (command[1] == 0x36 || command[1] == 0x74 || command[1] == 0x84 || command[1] == 0xD0 || command[1] == 0xD1))
    return CardCommand(command, face);
  return Sw(kUnknown);
}

Bytes TerminalSim::CardCommand(const Bytes& command, Face face) {
  // With absentLeft_ at 2, two commands find no card; the second brings the card back but is still
  // refused, and the third reaches it. A negative count never runs down. A pending change is not
  // used up during an absence.
  if (absentLeft_ != 0) {
    if (absentLeft_ > 0 && --absentLeft_ == 0) card_ = std::move(comingBack_);
    return Sw(kNoCard);
  }
  if (!change_ || !StartsWith(command, changePrefix_)) return CardReply(command, face);
  // Taken out before use, so a change happens once.
  const FieldChange change = std::move(*change_);
  change_.reset();
  // The old card must answer before card_ is replaced below.
  const Bytes reply = change.cardDone ? CardReply(command, face) : Sw(kNoCard);
  std::shared_ptr<CardModel> next = change.next ? change.next : card_;
  if (change.absentCommands == 0) {
    card_ = std::move(next);
  } else {
    card_.reset();
    absentLeft_ = change.absentCommands;
    // With a negative count nothing is kept to come back; InsertCard has to end the absence.
    comingBack_ = change.absentCommands > 0 ? std::move(next) : nullptr;
  }
  // With cardDone and replyLost both set, the card has carried out the command although the caller
  // is told there is no card.
  return change.replyLost ? Sw(kNoCard) : reply;
}

Bytes TerminalSim::CardReply(const Bytes& command, Face face) {
  if (!card_) return Sw(kNoCard);
  if (StartsWith(command, "BCB60000")) {
    Bytes reply = face == Face::Pcsc ? Bytes{0x0A, 0x00} : Bytes{};
    // Answer has checked the length, so the five bytes of terminal header can be cut off here.
    const Bytes answer = card_->Apdu(Bytes(command.begin() + 5, command.end()));
    reply.insert(reply.end(), answer.begin(), answer.end());
    const Bytes status = card_->PassThroughStatus();
    reply.insert(reply.end(), status.begin(), status.end());
    return reply;
  }
  std::optional<Bytes> reply = card_->TerminalCardCommand(command);
  return reply ? *reply : Sw(kUnknown);
}

Bytes TerminalSim::Identification() const {
  // Characters 17-19 the version, 20 the type, 29-40 the terminal id.
  std::string hex = "5441525630303031";
  // Sixteen fixed characters, 3, 1, 8 and 12 make 40, which is the 20 bytes (0x14) asked for,
  // before the status word. Version and type share two bytes, so a version of another length
  // shifts all that follows.
  hex += identity_.version;
  hex += identity_.type;
  hex += "00000000";
  hex += identity_.terminalId;
  hex += "9000";
  return FromHex(hex);
}

Bytes TerminalSim::Atr() const {
  std::lock_guard lock(mutex_);
  // T=0 only; TB1, TC1 and eight historical bytes.
  if (updateMode_ && updateLook_ == UpdateLook::AtrMarker) return FromHex("3B680007AC55504441544500");
  return FromHex("3B680000544152564F54484B");
}

// Unlike Replug, this does not act on a requested update.
void TerminalSim::Reset() {
  std::lock_guard lock(mutex_);
  selected_ = false;
}

void TerminalSim::SetIdentity(const Identity& identity) {
  std::lock_guard lock(mutex_);
  identity_ = identity;
}

void TerminalSim::SetDataBlock(Bytes block) {
  std::lock_guard lock(mutex_);
  dataBlock_ = std::move(block);
}

Bytes TerminalSim::StoredRecord() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void TerminalSim::SetUpdatePattern(Bytes pattern) {
  std::lock_guard lock(mutex_);
  updatePattern_ = std::move(pattern);
}

// Ends any absence, so a card waiting to come back cannot replace this one later. A change set by
// LeaveFieldOn stays pending.
void TerminalSim::InsertCard(std::shared_ptr<CardModel> card) {
  std::lock_guard lock(mutex_);
  card_ = std::move(card);
  absentLeft_ = 0;
  comingBack_.reset();
}

void TerminalSim::RemoveCard() {
  std::lock_guard lock(mutex_);
  card_.reset();
  absentLeft_ = 0;
  comingBack_.reset();
}

// Holds one change at a time; a second call replaces a change not yet used.
void TerminalSim::LeaveFieldOn(const std::string& commandPrefix, FieldChange change) {
  std::lock_guard lock(mutex_);
  changePrefix_ = commandPrefix;
  change_ = std::move(change);
}

bool TerminalSim::UpdateRequested() const {
  std::lock_guard lock(mutex_);
  return updateRequested_;
}

void TerminalSim::Replug() {
  std::lock_guard lock(mutex_);
  selected_ = false;
  if (updateRequested_) {
    updateMode_ = true;
    updateRequested_ = false;
  }
}

void TerminalSim::SetUpdateMode(bool on, UpdateLook look) {
  std::lock_guard lock(mutex_);
  updateMode_ = on;
  updateLook_ = look;
}

void TerminalSim::SetUpdateHandler(std::function<Bytes(const Bytes&)> handler) {
  std::lock_guard lock(mutex_);
  updateHandler_ = std::move(handler);
}

bool TerminalSim::InUpdateMode() const {
  std::lock_guard lock(mutex_);
  return updateMode_;
}

void TerminalSim::QueueReply(Bytes reply) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(reply));
}

void TerminalSim::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void TerminalSim::HangNext(int count) {
  std::lock_guard lock(mutex_);
  hangsToCome_ += count;
}

void TerminalSim::ReleaseHangs() {
  std::lock_guard lock(mutex_);
  // A counter instead of a flag: it frees the threads waiting now, while a later hang waits for
  // the next release.
  ++releases_;
  cv_.notify_all();
}

void TerminalSim::Shutdown() {
  std::lock_guard lock(mutex_);
  shutdown_ = true;
  cv_.notify_all();
}

void TerminalSim::Hang() {
  std::unique_lock lock(mutex_);
  const uint64_t generation = releases_;
  ++hanging_;
  // Wakes WaitForHang, which waits for hanging_ to rise.
  cv_.notify_all();
  cv_.wait(lock, [&] { return shutdown_ || releases_ != generation; });
  --hanging_;
}

bool TerminalSim::WaitForHang(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, limit, [&] { return hanging_ > 0; });
}

std::vector<std::string> TerminalSim::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::vector<std::chrono::steady_clock::time_point> TerminalSim::CommandTimes() const {
  std::lock_guard lock(mutex_);
  return commandTimes_;
}

void TerminalSim::ClearCommands() {
  std::lock_guard lock(mutex_);
  // Both lists are cleared under one lock, so their indexes keep matching.
  commands_.clear();
  commandTimes_.clear();
}

}  // namespace sim
