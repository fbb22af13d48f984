/*
 * Builds simulated MIFARE Classic cards for a few cities and the matching reply content. A city's
 * entry gives both the blocks its card holds and the place where the reply has to carry the purse
 * read, and both sides derive the sector key from the same root and card number, so card and reply
 * have to be made with the same CardKeys.
 */
#include "M1CityCards.h"

#include <stdexcept>

#include "M1Packet.h"

namespace frontend_sim {

namespace {

// Completes a block: 16 hex characters of data and these 16 make the 32 of a 16-byte block.
const std::string kZero16(16, '0');

std::string Pad20(std::string text) {
  text.resize(20, ' ');
  return text;
}

}  // namespace

std::vector<M1City> M1Cities() {
  return {
      {"宁波", "W1", {{2, "000012345678" "3150" + kZero16}}, 0, 128, Pad20("315012345678"), true},
      {"哈尔滨", "W2", {{4, "15000000" "0001E240" + kZero16}}, 0, 160, Pad20("150000123456"), false},
      {"厦门", "XiaMen", {}, 1, 64, "6002986516" + std::string(10, ' '), true},
      {"重庆", "ChongQing", {{4, "40001234567890AB" + kZero16}}, 1, 32, Pad20("40001234567890AB"), true},
  };
}

M1City M1CityOf(const std::string& variant) {
  for (const M1City& city : M1Cities())
    if (variant == city.variant) return city;
  throw std::invalid_argument("no M1 city of variant " + variant);
}

sim::Bytes M1CityKey(const sim::CardKeys& keys) { return sim::M1SectorKey(keys.m1Root, sim::FromHex(kM1Uid)); }

std::shared_ptr<sim::MifareClassicCard> MakeM1CityCard(const M1City& city, const sim::CardKeys& keys,
                                                        std::int32_t balance) {
  auto card = std::make_shared<sim::MifareClassicCard>(sim::FromHex(kM1Uid));
  const sim::Bytes key = M1CityKey(keys);
  card->SetKeyA(0, sim::MifareClassicCard::MadKey());
  card->SetKeyA(1, key);
  card->SetKeyA(2, key);
  card->SetValue(8, balance, 8);
  for (const auto& [block, data] : city.blocks) card->SetBlock(block, sim::FromHex(data));
  return card;
}

void SetM1CityBlocks(const M1City& city, const sim::CardKeys& keys, std::int32_t amount, ReplyContent& content) {
  const sim::Bytes key = M1CityKey(keys);
  sim::M1Packet purse;
  // Reads of block 9 fill the space before the purse block: offset 128 puts 128 / 32 = 4 of them
  // ahead of block 8.
  for (std::size_t i = 0; i < city.offset / 32; ++i) purse.Read(9, key);
  purse.Read(8, key);
  const std::string other = sim::M1Packet().Read(10, key).Hex();
  content.m1Blocks = city.half == 0 ? purse.Hex() + other : other + purse.Hex();
  content.loadData = sim::M1Packet().ForCard(sim::FromHex(kM1Uid)).Increment(8, key, amount).Hex() +
                     sim::M1Packet().Read(9, key).Hex() + sim::M1Packet().Read(10, key).Hex();
}

}  // namespace frontend_sim
