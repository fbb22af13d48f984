#pragma once
// Cards of the card control's cities, laid out as the control's city reads
// take them (the control names a city by its 4-digit code). Every CPU card is
// an e-purse that loads and debits with the shared card keys; every M1 card
// keeps sector 0 under the published key A0A1A2A3A4A5 and its data sectors
// under the issuer's key derived from its serial (M1SectorKey).
#include <cstdint>
#include <memory>
#include <string>

#include "CardKeys.h"
#include "CpuPurseCard.h"
#include "MifareClassicCard.h"

namespace sim {

// A CPU card of `city`: "1532" Qingdao, "1123" Chongqing, "1791" Nanchang,
// "1574" Ningbo, "1575" Shaoxing, "1592" Xiamen. File 05 holds the city's
// card-system text (bytes 2-3; Chongqing 10-11) and the card number where
// the city reads it; file 15 30 bytes; Shaoxing also file 06 and records 1
// to 3 of file 1A. Throws std::invalid_argument for another city.
std::shared_ptr<CpuPurseCard> MakeControlCpuCard(const std::string& city, const CardKeys& keys,
                                                 std::uint32_t balance);

// An M1 card of `city`: "1574" Ningbo and "1431" Changchun (card-system text
// in block 2, bytes 6-7), "1123" Chongqing and "1451" Harbin (block 4, bytes
// 0-1), "1575" Shaoxing (block 1, bytes 7-8), "1592" Xiamen (no text). Its
// search answers `type`. Throws std::invalid_argument for another city.
std::shared_ptr<MifareClassicCard> MakeControlM1Card(const std::string& city, const CardKeys& keys, const Bytes& uid,
                                                     std::uint8_t type = 0x08);

// The Shenzhen card that answers the card search with type "FF" and an
// 8-byte serial; the terminal ends its pass-through answers with "BC00"
// after the card's status word.
std::shared_ptr<CpuPurseCard> MakeControlShenZhenCard(const CardKeys& keys, std::uint32_t balance);

}  // namespace sim
