#pragma once
// Small helpers the trade desks of the simulated card server share.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CardServerRequest.h"

namespace cardserver_sim {

// The text without the blanks a padded field adds on the right.
inline std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Left-aligned in `width` characters.
inline std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

inline std::string Dec(const char* format, std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
  return text;
}

// Order numbers (20 digits) and server sequences (9 digits) start with the
// desk's digit, so the desks never hand out the same one.
inline std::string OrderNumber(char desk, std::uint64_t counter) { return desk + Dec("%019llu", counter); }
inline std::string ServerSequence(char desk, std::uint64_t counter) { return desk + Dec("%08llu", counter); }

// The request's body: the frame from its 94th character on.
inline std::string BodyOf(const CardServerRequest& request) { return request.raw.substr(94); }

// The body without the card data and the closing `tail`.
inline std::string BodyBeforeCardData(const CardServerRequest& request, std::size_t tail = 10) {
  const std::string body = BodyOf(request);
  return body.substr(0, body.size() - std::stoul(request.Field("cardDataLength")) - tail);
}

inline std::uint32_t Number(const std::string& digits) { return static_cast<std::uint32_t>(std::stoul(digits)); }

}  // namespace cardserver_sim
