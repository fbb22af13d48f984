#pragma once
// The simulated card terminal: one command's bytes in, the reply's bytes out.
// Every transport (in-process backend, fake HID port, vpcd virtual card)
// drives this one model. It answers the terminal's own commands (the
// identification, its file, display and signals, the update switch), passes
// card commands to a pluggable card model, and takes faults from the test:
// queued replies (busy "BCxx", wrong status words, short identifications),
// slow replies, hangs, and update mode after a re-plug.
//
// Thread-safe. Replies the system does not rely on are the simulator's own
// choice: "6D00" for a command the terminal does not know (or not for its
// type), "6A82" for a card command with no card in the field, "6986" for the
// terminal file before it is selected, "6700" for a wrong length.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CardModel.h"
#include "SimHex.h"

namespace sim {

class TerminalSim {
 public:
  struct Identity {
    char type = '4';                           // one hex character
    std::string version = "130";               // three hex characters
    std::string terminalId = "000012345678";   // twelve hex characters
  };
  // How a terminal in update mode shows itself over PC/SC: by its ATR (bytes
  // 4 and 5 are 07 AC), or only by its reader name "FMSH FM15160".
  enum class UpdateLook { AtrMarker, ReaderName };

  // The side a command came in on. Over PC/SC the terminal puts its 2-byte
  // header "0A00" before a card's answer to a pass-through command; over HID
  // the header does not travel (the reader device puts it back).
  enum class Face { Hid, Pcsc };

  // A change of the card in the field, on a command (see LeaveFieldOn).
  struct FieldChange {
    bool cardDone = true;     // the card did the command before it left
    bool replyLost = true;    // the terminal answers "no card" to the command
    int absentCommands = 0;   // later card commands that find no card (-1: until InsertCard)
    std::shared_ptr<CardModel> next;  // the card in the field afterwards; null: the same one
  };

  TerminalSim();
  explicit TerminalSim(Identity identity);

  // One command, one reply. May wait (slow replies) or block (hangs).
  Bytes Process(const Bytes& command, Face face = Face::Hid);
  // The answer to reset of the terminal as a PC/SC card.
  Bytes Atr() const;
  // Power cycle or reset: the terminal file is no longer selected.
  void Reset();

  void SetIdentity(const Identity& identity);
  void SetDataBlock(Bytes block);  // the 128 bytes read from the terminal file
  Bytes StoredRecord() const;      // the 130 bytes last written to it
  void SetUpdatePattern(Bytes pattern);  // the type "4" update switch
  void InsertCard(std::shared_ptr<CardModel> card);
  void RemoveCard();
  // The next card command (as sent to the terminal) that begins with
  // `commandPrefix` (hex) changes the card in the field: the card is taken
  // away during the command or right after it, or swapped for another one.
  void LeaveFieldOn(const std::string& commandPrefix, FieldChange change);

  // Update mode: the switch only asks for it; a re-plug enters it.
  bool UpdateRequested() const;
  void Replug();
  void SetUpdateMode(bool on, UpdateLook look = UpdateLook::AtrMarker);
  bool InUpdateMode() const;
  // In update mode commands go to `handler` (without one every command passes).
  void SetUpdateHandler(std::function<Bytes(const Bytes&)> handler);

  // Faults.
  void QueueReply(Bytes reply);                    // answers the next command instead of the model
  // Every reply waits this long, in real time (it races the reader device's
  // real waits); Shutdown cuts the wait short.
  void SetDelay(std::chrono::milliseconds delay);
  void HangNext(int count = 1);                    // the next commands block until released
  void ReleaseHangs();
  void Shutdown();                                 // releases every hang, now and later
  // Blocks the calling thread like a hung device, until released. Transports
  // use it for hangs outside Process.
  void Hang();
  // Waits (real time, bounded) until some thread is blocked in a hang.
  bool WaitForHang(std::chrono::milliseconds limit) const;

  // What the terminal received, in order, as upper-case hex.
  std::vector<std::string> Commands() const;
  // When each of them came, in the same order.
  std::vector<std::chrono::steady_clock::time_point> CommandTimes() const;
  void ClearCommands();
  // The time spent working out answers (the terminal's and the card's own
  // work, for benchmarks), in all since the start.
  std::chrono::nanoseconds AnswerTime() const;

 private:
  Bytes Answer(const Bytes& command, Face face);
  // A card command: the field changes, then the card's reply.
  Bytes CardCommand(const Bytes& command, Face face);
  Bytes CardReply(const Bytes& command, Face face);
  Bytes Identification() const;

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  Identity identity_;
  Bytes dataBlock_;
  Bytes record_;
  Bytes updatePattern_;
  std::shared_ptr<CardModel> card_;
  std::string changePrefix_;
  std::optional<FieldChange> change_;
  int absentLeft_ = 0;
  std::shared_ptr<CardModel> comingBack_;
  bool selected_ = false;
  bool updateRequested_ = false;
  bool updateMode_ = false;
  UpdateLook updateLook_ = UpdateLook::AtrMarker;
  std::function<Bytes(const Bytes&)> updateHandler_;
  std::deque<Bytes> queued_;
  std::chrono::milliseconds delay_{0};
  int hangsToCome_ = 0;
  int hanging_ = 0;
  uint64_t releases_ = 0;
  bool shutdown_ = false;
  std::vector<std::string> commands_;
  std::vector<std::chrono::steady_clock::time_point> commandTimes_;
  std::chrono::nanoseconds answerTime_{0};
};

}  // namespace sim
