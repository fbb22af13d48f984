#pragma once
// Byte strings of the simulated terminal and their hex forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// Hex of either case; spaces are skipped. Throws std::invalid_argument on
// anything else or an odd digit count.
Bytes FromHex(std::string_view hex);
// Upper-case hex without separators.
std::string ToHex(const Bytes& bytes);
std::string ToHex(const uint8_t* bytes, std::size_t count);

}  // namespace sim
