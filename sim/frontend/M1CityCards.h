#pragma once
// MIFARE Classic cards of the cities that write M1 cards, one per write
// variant, laid out as each city's read checks them, and the front-end's
// block operations that read and load them.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CardKeys.h"
#include "FrontEndSim.h"
#include "MifareClassicCard.h"

namespace frontend_sim {

struct M1City {
  const char* city;     // as the client names it (GBK)
  const char* variant;  // the write variant, for test names
  std::vector<std::pair<int, std::string>> blocks;  // what the city's read checks
  int half;             // the half of the front-end's blocks that reads the purse
  std::size_t offset;   // where the city cuts the amount from that read
  std::string cardNo;   // the number the city shows
  bool asksLoad;        // sends the load request while reading
};

inline void PrintTo(const M1City& city, std::ostream* out) { *out << city.variant; }

// Every card is of this serial.
inline constexpr const char* kM1Uid = "0A1B2C3D";

// One row per write variant.
std::vector<M1City> M1Cities();
// The row of `variant`.
M1City M1CityOf(const std::string& variant);

// The data-sector key A of the card.
sim::Bytes M1CityKey(const sim::CardKeys& keys);
// The city's card holding `balance` cents in its purse (value block 8).
std::shared_ptr<sim::MifareClassicCard> MakeM1CityCard(const M1City& city, const sim::CardKeys& keys,
                                                        std::int32_t balance);
// The front-end's blocks for the card: its reads see the purse at the city's
// place; its load adds `amount` cents to the purse, in three packets.
void SetM1CityBlocks(const M1City& city, const sim::CardKeys& keys, std::int32_t amount, ReplyContent& content);

}  // namespace frontend_sim
