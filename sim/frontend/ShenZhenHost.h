#pragma once
// The Shenzhen front-end's side of the command scripts, for FrontEndSim's
// reply hook: the card query has the balance read, then the card's file (two
// passes), and reports the balance signed (an overdrawn purse below zero); the load initialises and credits the card (two passes), checking
// MAC1 and the TAC with the card keys. Answers that carry the marker of a
// failed card command are refused with "011006" (card data invalid). A card
// the front-end wants locked is the content's affair (query flags and lock
// data); its script is "LOCK0".
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CardKeys.h"
#include "FrontEndSim.h"
#include "PurseCrypto.h"

namespace frontend_sim {

class ShenZhenHost {
 public:
  static constexpr const char* kSelect3F00 = "BCB600000700A40000023F00";
  static constexpr const char* kSelect3F01 = "BCB600000700A40000023F01";
  static constexpr const char* kGetBalance = "BCB6000005805C000204";
  static constexpr const char* kRead05 = "BCB600000500B0850010";
  static constexpr const char* kCardNo = "328765432";  // the front-end's number of the card
  static constexpr const char* kTermNo = "0A1B2C3D4E5F";

  // An 18-character script header naming the step, then the commands.
  static std::string Script(const std::string& step, const std::vector<std::string>& commands);

  explicit ShenZhenHost(sim::CardKeys keys) : keys_(std::move(keys)) {}

  // Answers `request` on the hook (content of that one reply).
  void Answer(const ReceivedRequest& request, ReplyContent& content);
  // Installs `Answer` of `host` as the reply hook of `frontEnd`, which then
  // also refuses what the host refuses.
  static void Attach(FrontEndSim& frontEnd, std::shared_ptr<ShenZhenHost> host);

  // What did not match: MAC1, the TAC, or script answers of an unknown step.
  std::vector<std::string> Problems() const;

 private:
  void LoadRequest(const ReceivedRequest& request, ReplyContent& content);

  const sim::CardKeys keys_;
  mutable std::mutex mutex_;
  FrontEndSim* frontEnd_ = nullptr;
  std::uint32_t balance_ = 0;
  std::uint32_t amount_ = 0;
  sim::LoadValues load_;
  std::vector<std::string> problems_;
};

}  // namespace frontend_sim
