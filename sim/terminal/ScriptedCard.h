#pragma once
// A card that answers from a script: fixed replies per command, then a
// default. Records every command it receives.
#include <map>
#include <mutex>
#include <vector>

#include "CardModel.h"

namespace sim {

class ScriptedCard final : public CardModel {
 public:
  explicit ScriptedCard(Bytes defaultReply = {0x6D, 0x00}) : defaultReply_(std::move(defaultReply)) {}

  // Every later `command` (card command or terminal card command) gets `reply`.
  void Answer(const Bytes& command, Bytes reply);

  Bytes Apdu(const Bytes& command) override;
  std::optional<Bytes> TerminalCardCommand(const Bytes& command) override;

  std::vector<Bytes> Received() const;

 private:
  mutable std::mutex mutex_;
  Bytes defaultReply_;
  std::map<Bytes, Bytes> answers_;
  std::vector<Bytes> received_;
};

}  // namespace sim
