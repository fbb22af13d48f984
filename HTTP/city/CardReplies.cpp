/*
 * Length and digit checks that let callers cut a reply without running past its end.
 */
#include "city/CardReplies.h"

#include <cctype>

std::string WithoutStatus(const std::string& reply) {
  return reply.size() < 4 ? std::string() : reply.substr(0, reply.size() - 4);
}

// With 9 bytes the reply needs 4 + 18 + 8 = 30 characters.
bool HoldsAnswer(const std::string& reply, std::size_t bytes) { return reply.size() >= 4 + 2 * bytes + 8; }

bool IsHexOfLength(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
