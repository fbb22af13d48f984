#pragma once
// Text helpers the simulated web peers share.
#include <string>

namespace sim {

// A field of a posted form: "+" is a blank, "%XX" a byte; anything else,
// a malformed escape included, stays as it is.
std::string SimFormDecode(const std::string& text);

// `text` with &, <, > and " escaped, for an XML element or attribute.
std::string SimXmlEscape(const std::string& text);

}  // namespace sim
