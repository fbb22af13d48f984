/*
 * Builds the test cards of the card control by city code. CPU cards come from a table of offsets
 * into file 05, except Chongqing's, which is made by the purse maker it already has; M1 cards get
 * patterned blocks with the city text laid over them. The filler counts upward, so a byte's value
 * tells its position. An unknown city throws before a card is created.
 */
#include "ControlCityCards.h"

#include <map>
#include <stdexcept>

#include "CityPurseCards.h"

namespace sim {
namespace {

struct CpuLayout {
  std::size_t cityAt;    // byte of file 05
  std::string cityText;  // 2 bytes as hex
  std::size_t numberAt;  // byte of file 05
  std::string number;    // 8 bytes as hex
};

// Qingdao and Nanchang read 4 bytes as they are and 4 bytes as a decimal
// number (00BC614E is 12345678, 0001E240 is 123456).
const std::map<std::string, CpuLayout>& CpuLayouts() {
  static const std::map<std::string, CpuLayout> layouts = {
      {"1532", {2, "2660", 8, "2660006900BC614E"}},
      {"1791", {2, "3300", 8, "330000010001E240"}},
      {"1574", {2, "3150", 8, "3150000012345678"}},
      {"1575", {2, "3120", 8, "3120000087654321"}},
      {"1592", {2, "3610", 20, "3610000055556666"}},
  };
  return layouts;
}

// Pattern(16, 0xA0) gives A0 to AF; the cast makes a longer run wrap from FF to 00.
Bytes Pattern(std::size_t count, uint8_t first) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Overwrites in place and does not grow the file, so the offset plus the decoded bytes must fit.
// Xiamen's number ends at byte 28 of the 30-byte file.
void Put(Bytes& file, std::size_t at, const std::string& hex) {
  const Bytes bytes = FromHex(hex);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::shared_ptr<CpuPurseCard> MakeControlCpuCard(const std::string& city, const CardKeys& keys,
                                                 std::uint32_t balance) {
  // Chongqing has no row in the table, so this test must come before the lookup, which would throw
  // for it.
  if (city == "1123") return MakeChongqingPurse(keys, balance);
  const auto layout = CpuLayouts().find(city);
  if (layout == CpuLayouts().end()) throw std::invalid_argument("control cards: no CPU card for city " + city);
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  setup.onlineCounter = 7;
  auto card = std::make_shared<CpuPurseCard>(setup);
  Bytes file05(30, 0x00);
  Put(file05, layout->second.cityAt, layout->second.cityText);
  Put(file05, layout->second.numberAt, layout->second.number);
  card->SetBinary(0x05, file05);
  card->SetBinary(0x15, Pattern(30, 0x15));
  if (city == "1575") {
    card->SetBinary(0x06, Pattern(8, 0x60));
    // Records go in newest first, so the one starting with A0 is read as record 1.
    card->SetRecords(0x1A, {Pattern(16, 0xA0), Pattern(16, 0xB0), Pattern(16, 0xC0)});
  }
  return card;
}

std::shared_ptr<MifareClassicCard> MakeControlM1Card(const std::string& city, const CardKeys& keys, const Bytes& uid,
                                                     std::uint8_t type) {
  struct Text {
    int block;
    std::size_t at;
    std::string hex;
  };
  static const std::map<std::string, Text> texts = {
      {"1574", {2, 6, "3150"}}, {"1431", {2, 6, "1300"}}, {"1123", {4, 0, "4000"}},
      {"1451", {4, 0, "1500"}}, {"1575", {1, 7, "3120"}}, {"1592", {4, 0, ""}},
  };
  const auto text = texts.find(city);
  if (text == texts.end()) throw std::invalid_argument("control cards: no M1 card for city " + city);
  auto card = std::make_shared<MifareClassicCard>(uid, type);
  const Bytes key = M1SectorKey(keys.m1Root, uid);
  card->SetKeyA(0, MifareClassicCard::MadKey());
  for (int sector = 1; sector < MifareClassicCard::kSectors; ++sector) card->SetKeyA(sector, key);
  // The block number becomes the high digit: block 4 holds 40 to 4F. The fill must precede the
  // city text, which it would otherwise wipe out.
  for (const int block : {1, 2, 4, 5, 6}) card->SetBlock(block, Pattern(16, static_cast<uint8_t>(block << 4)));
  // The block is read back so that the text changes two bytes only: Harbin's block 4 becomes 15 00
  // 42 43 and so on. Xiamen has no text and keeps the pattern.
  Bytes data = card->Block(text->second.block);
  if (!text->second.hex.empty()) Put(data, text->second.at, text->second.hex);
  card->SetBlock(text->second.block, data);
  card->SetValue(8, 2500, 8);
  return card;
}

std::shared_ptr<CpuPurseCard> MakeControlShenZhenCard(const CardKeys& keys, std::uint32_t balance) {
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  // The card's constructor accepts 8 bytes here only together with search type FF, set on the next
  // line.
  setup.uid = {0x51, 0x80, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
  setup.searchType = 0xFF;
  setup.passThroughStatus = {0xBC, 0x00};
  auto card = std::make_shared<CpuPurseCard>(setup);
  card->SetBinary(0x05, Pattern(30, 0x50));
  return card;
}

}  // namespace sim
