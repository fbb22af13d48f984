#include "CityPurseCards.h"

#include <string>

namespace sim {

std::shared_ptr<CpuPurseCard> MakeChongqingPurse(const CardKeys& keys, std::uint32_t balance) {
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  setup.onlineCounter = 5;
  auto card = std::make_shared<CpuPurseCard>(setup);
  // File 05 (80 bytes): the city text at hex offset 20, the number at 24.
  std::string file05(160, '0');
  file05.replace(20, 4, "4000");
  file05.replace(24, 16, "3104000012345678");
  card->SetBinary(0x05, FromHex(file05));
  card->SetBinary(0x15, FromHex(std::string(68, '7')));
  card->SetPin(0, FromHex("123456FFFFFF"));
  card->SetData(FromHex("DDDDDDDDDDDDDDDDEE"));
  return card;
}

std::shared_ptr<CpuPurseCard> MakeShaoxingPurse(const CardKeys& keys, std::uint32_t balance) {
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  setup.onlineCounter = 5;
  auto card = std::make_shared<CpuPurseCard>(setup);
  // File 05 (80 bytes): the city text at hex offset 4, the number at 16.
  std::string file05(160, '0');
  file05.replace(4, 4, "3120");
  file05.replace(16, 16, "3120000087654321");
  card->SetBinary(0x05, FromHex(file05));
  card->SetBinary(0x15, FromHex(std::string(68, '7')));
  return card;
}

std::shared_ptr<CpuPurseCard> MakeShenZhenPurse(const CardKeys& keys, std::uint32_t balance) {
  CpuPurseCard::Setup setup;
  setup.keys = keys;
  setup.balance = balance;
  setup.onlineCounter = 5;
  auto card = std::make_shared<CpuPurseCard>(setup);
  card->SetBinary(0x05, FromHex(std::string(32, '5')));
  return card;
}

}  // namespace sim
