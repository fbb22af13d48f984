#pragma once
// A CPU card with an e-purse that loads as real cards do, behind the
// terminal's pass-through and its card commands:
//   terminal: card search (4-byte serial, type), activation (answer to
//     select), terminal random;
//   files: SELECT of 3F00 and 3F01, READ BINARY and UPDATE BINARY (also with
//     secure messaging, class 04) by short identifier, READ RECORD and APPEND
//     RECORD (newest record first), GET CHALLENGE, GET DATA, VERIFY (PINs by
//     reference 00 and 01, 3 tries);
//   purse (3F01 selected): GET BALANCE, INITIALIZE FOR LOAD (balance, online
//     counter, key version, algorithm, random, MAC1 from the session key),
//     CREDIT FOR LOAD (checks MAC2, adds the amount, answers the TAC, keeps a
//     load record in file 18 and the transaction proof), INITIALIZE FOR
//     PURCHASE, DEBIT FOR PURCHASE, GET TRANSACTION PROOF.
// Keys are those of the operator settings (CardKeys); the simulated
// front-end computes the same values with them.
//
// Faults: FailNext answers a command with a status word and does nothing
// (FailNextTerminalCommand a terminal card command with any reply);
// CorruptNextMac1 gives a wrong MAC1; the terminal's LeaveFieldOn takes the
// card away mid-command or swaps it.
//
// Thread-safe. Status words of its own choice: 6A82 file not found, 6985
// purse command without 3F01 or without a matching initialise, 9302 MAC
// wrong, 9401 balance too low, 9403 unknown key index, 9406 no such
// transaction, 63Cx wrong PIN, 6983 PIN blocked, 6A88 no such data, 6700
// wrong length, 6C xx Le beyond the data, 6D00 unknown instruction.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "CardKeys.h"
#include "CardModel.h"

namespace sim {

class CpuPurseCard final : public CardModel {
 public:
  struct Setup {
    Bytes uid = {0x5A, 0x11, 0x22, 0x33};  // 4 bytes: the card search answer
    uint8_t searchType = 0x20;
    // The answer to select; empty: a 13-byte answer that ends with `serial`.
    Bytes ats;
    Bytes serial = {0x31, 0x04, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34};  // 8 bytes
    CardKeys keys;
    uint32_t balance = 0;  // cents
    uint16_t onlineCounter = 0;
    uint16_t offlineCounter = 0;
    uint8_t keyVersion = 0x01;
    uint8_t algorithm = 0x00;
    uint32_t maxBalance = 100000000;
    // What the terminal puts after the card's answer to a pass-through
    // command (the Shenzhen "FF" card: a "BC" word of its own).
    Bytes passThroughStatus = {0x90, 0x00};
  };
  // A record of a credit or debit, as kept in file 18.
  struct Transaction {
    uint8_t type = 0;  // 02 load, 06 purchase
    uint16_t counter = 0;  // before the transaction
    uint32_t amount = 0;
    uint32_t balanceAfter = 0;
    Bytes terminalId;
    Bytes date;
    Bytes time;
    Bytes mac2;
    Bytes tac;

    bool operator==(const Transaction&) const = default;
  };
  // What the card holds from one use to the next: what a card file keeps
  // (CpuPurseCardFile.h). Keys, PINs and the card's identity other than its
  // serial are the card's make.
  struct Contents {
    Bytes serial;  // whose contents they are
    uint32_t balance = 0;
    uint16_t onlineCounter = 0;
    uint16_t offlineCounter = 0;
    std::map<uint8_t, Bytes> binaries;              // by short identifier
    std::map<uint8_t, std::vector<Bytes>> records;  // by short identifier, newest first
    std::map<uint8_t, int> triesLeft;               // PIN tries, by reference
    std::vector<Transaction> transactions;          // oldest first: the proofs

    bool operator==(const Contents&) const = default;
  };

  explicit CpuPurseCard(Setup setup);

  // Files by short identifier (one name space for 3F00 and 3F01).
  void SetBinary(uint8_t sfi, Bytes content);
  Bytes Binary(uint8_t sfi) const;
  void SetRecords(uint8_t sfi, std::vector<Bytes> newestFirst);
  std::vector<Bytes> Records(uint8_t sfi) const;
  void SetPin(uint8_t reference, Bytes pin);
  void SetData(Bytes getDataAnswer);

  Bytes Ats() const;
  uint32_t Balance() const;
  uint16_t OnlineCounter() const;
  uint16_t OfflineCounter() const;
  std::vector<Transaction> Transactions() const;
  std::vector<std::string> Received() const;  // APDUs and terminal commands, hex

  Contents Kept() const;
  // Takes `contents` back (an open purse transaction ends); false, and
  // nothing changed, when they are another card's (another serial).
  bool Restore(const Contents& contents);
  // Told the contents after each command that changed them (a credit or a
  // debit, a file written, a PIN tried), on the command's thread with the
  // card locked: it must not call the card. Empty: none.
  using ChangeHook = std::function<void(const Contents&)>;
  void SetChangeHook(ChangeHook hook);

  void FailNext(const std::string& apduPrefix, uint16_t statusWord);
  // The next terminal card command (search, activation, random) beginning
  // `commandPrefix` (hex) is answered `reply` and does nothing.
  void FailNextTerminalCommand(const std::string& commandPrefix, Bytes reply);
  void CorruptNextMac1();

  Bytes Apdu(const Bytes& command) override;
  std::optional<Bytes> TerminalCardCommand(const Bytes& command) override;
  Bytes PassThroughStatus() const override;

 private:
  struct Pending {
    bool load = true;
    uint32_t amount = 0;
    uint16_t counter = 0;
    Bytes random;
    Bytes terminalId;
    Bytes sessionKey;
  };

  Bytes ApduLocked(const Bytes& command);
  Contents KeptLocked() const;
  Bytes FileCommand(const Bytes& c);
  Bytes Verify(const Bytes& c);
  Bytes InitializeFor(const Bytes& c, bool load);
  Bytes CreditForLoad(const Bytes& c);
  Bytes DebitForPurchase(const Bytes& c);
  Bytes TransactionProof(const Bytes& c);
  void Keep(const Transaction& t);
  Bytes RandomBytes(std::size_t count);

  mutable std::mutex mutex_;
  Setup setup_;
  bool adfSelected_ = false;
  std::optional<Pending> pending_;
  std::map<uint8_t, Bytes> binaries_;
  std::map<uint8_t, std::vector<Bytes>> records_;
  std::map<uint8_t, Bytes> pins_;
  std::map<uint8_t, int> triesLeft_;
  std::optional<Bytes> data_;
  std::vector<Transaction> transactions_;
  std::mt19937 random_;
  std::string failPrefix_;
  std::optional<uint16_t> failWord_;
  bool corruptMac1_ = false;
  std::string failTerminalPrefix_;
  std::optional<Bytes> failTerminalReply_;
  std::vector<std::string> received_;
  bool changed_ = false;  // by the command being answered
  ChangeHook changeHook_;
};

}  // namespace sim
