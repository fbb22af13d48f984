/*
 * Builds purse cards for three cities in two steps: a shared starting purse with the caller's keys
 * and balance and an online counter of 5, then the files that the city's card read looks at. The
 * caller shares ownership of the finished card.
 */
#include "CityPurseCards.h"

#include <string>

namespace sim {
namespace {

std::shared_ptr<CpuPurseCard> NewPurse(const CardKeys& keys, std::uint32_t balance) {
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  setup.onlineCounter = 5;
  return std::make_shared<CpuPurseCard>(setup);
}

// File 05 (80 bytes) holding the city text and the card number at their
// hex offsets; file 15 all sevens.
void SetCityFiles(CpuPurseCard& card, std::size_t cityAt, const char* city, std::size_t numberAt,
                  const char* number) {
  // Positions count hex digits, two to a byte, so Chongqing's 20 and 24 are bytes 10 and 12. The
  // texts must be exactly 4 and 16 digits, or the replacements would shift the digits after them.
  std::string file05(160, '0');
  file05.replace(cityAt, 4, city);
  file05.replace(numberAt, 16, number);
  card.SetBinary(0x05, FromHex(file05));
  card.SetBinary(0x15, FromHex(std::string(68, '7')));
}

}  // namespace

std::shared_ptr<CpuPurseCard> MakeChongqingPurse(const CardKeys& keys, std::uint32_t balance) {
  auto card = NewPurse(keys, balance);
  SetCityFiles(*card, 20, "4000", 24, "3104000012345678");
  card->SetPin(0, FromHex("123456FFFFFF"));
  card->SetData(FromHex("DDDDDDDDDDDDDDDDEE"));
  return card;
}

std::shared_ptr<CpuPurseCard> MakeShaoxingPurse(const CardKeys& keys, std::uint32_t balance) {
  auto card = NewPurse(keys, balance);
  SetCityFiles(*card, 4, "3120", 16, "3120000087654321");
  return card;
}

std::shared_ptr<CpuPurseCard> MakeShenZhenPurse(const CardKeys& keys, std::uint32_t balance) {
  auto card = NewPurse(keys, balance);
  card->SetBinary(0x05, FromHex(std::string(32, '5')));
  return card;
}

}  // namespace sim
