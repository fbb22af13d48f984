#pragma once
// Checks on the terminal's card replies and on the front-end data that goes
// into card commands, made before anything is cut or sent.
#include <cstddef>
#include <string>

// A 128-byte piece of M1 block data, in hex.
inline constexpr std::size_t kM1Piece = 256;

// The reply without its last 4 characters (the terminal's status word);
// empty for a shorter reply.
std::string WithoutStatus(const std::string& reply);

// True when a pass-through reply holds an answer of at least `bytes` bytes:
// 4 leading characters, the answer, the card's and the terminal's status.
bool HoldsAnswer(const std::string& reply, std::size_t bytes);

// True for exactly `length` hex digits.
bool IsHexOfLength(const std::string& text, std::size_t length);
