/*
 * Looks up each command by its exact bytes in one table that serves both command paths, under a
 * mutex that also guards the log.
 */
#include "ScriptedCard.h"

namespace sim {

void ScriptedCard::Answer(const Bytes& command, Bytes reply) {
  std::lock_guard lock(mutex_);
  answers_[command] = std::move(reply);
}

Bytes ScriptedCard::Apdu(const Bytes& command) {
  std::lock_guard lock(mutex_);
  received_.push_back(command);
  const auto it = answers_.find(command);
  return it == answers_.end() ? defaultReply_ : it->second;
}

std::optional<Bytes> ScriptedCard::TerminalCardCommand(const Bytes& command) {
  std::lock_guard lock(mutex_);
  const auto it = answers_.find(command);
  // An unscripted command is left out of the log here, whereas Apdu logs it before the lookup.
  if (it == answers_.end()) return std::nullopt;
  received_.push_back(command);
  return it->second;
}

std::vector<Bytes> ScriptedCard::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

}  // namespace sim
