#pragma once
// Ready-made e-purse cards of a city, laid out as that city's card
// procedures read them, for whole-flow tests and the demo terminal.
#include <cstdint>
#include <memory>

#include "CardKeys.h"
#include "CpuPurseCard.h"

namespace sim {

// The number a Chongqing purse card made here shows: 16 digits and 4 blanks.
inline constexpr const char* kChongqingCardNo = "3104000012345678    ";

// A Chongqing (card system 400000) CPU purse card holding `balance` cents:
// file 05 with the city text and the card number, file 15, and the load PIN
// that the simulated front-end hands out with its card query.
std::shared_ptr<CpuPurseCard> MakeChongqingPurse(const CardKeys& keys, std::uint32_t balance);

// The number a Shaoxing purse card made here shows: 16 digits and 4 blanks.
inline constexpr const char* kShaoxingCardNo = "3120000087654321    ";

// A Shaoxing (card system 312000) CPU purse card holding `balance` cents, as
// the city's card read checks it: file 05 with the city text and the number.
std::shared_ptr<CpuPurseCard> MakeShaoxingPurse(const CardKeys& keys, std::uint32_t balance);

// A Shenzhen CPU purse card holding `balance` cents. The Shenzhen front-end
// reads and loads it by its own command scripts; its file 05 is filler.
std::shared_ptr<CpuPurseCard> MakeShenZhenPurse(const CardKeys& keys, std::uint32_t balance);

}  // namespace sim
