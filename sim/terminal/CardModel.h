#pragma once
// A card in the simulated terminal's field. Card models (scripted, MIFARE
// Classic, CPU) plug in behind the terminal.
#include <optional>

#include "SimHex.h"

namespace sim {

class CardModel {
 public:
  virtual ~CardModel() = default;
  // A card command that came through the pass-through frame; returns the
  // card's reply with its status word.
  virtual Bytes Apdu(const Bytes& command) = 0;
  // A terminal command aimed at the card in the field (card search "BC36",
  // activation "BC74", random "BC84", block reads and writes "BCD0"/"BCD1");
  // returns the terminal's whole reply, or nothing when the model does not
  // know the command.
  virtual std::optional<Bytes> TerminalCardCommand(const Bytes& command) {
    (void)command;
    return std::nullopt;
  }
  // The status word the terminal puts after the card's answer to a
  // pass-through command: "9000", or the card kind's own.
  virtual Bytes PassThroughStatus() const { return {0x90, 0x00}; }
};

}  // namespace sim
