#pragma once
// Plain text laid out on A4 pages as a PDF, in a monospaced font that has
// every character of the text where the system has one (Chinese included).
// The PDF carries the text itself, so it can be searched and extracted.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `utf8Text`: lines end with "\n" (a "\r" before it is dropped); a tab moves
// to the next column of eight; "\f" starts a new page; a line wider than the
// page goes on in the next line. Bytes that are not UTF-8 print as "?".
// Returns the PDF bytes, or nullopt when cairo cannot be loaded, no font is
// found or rendering fails.
// Any thread may call.
std::optional<std::string> RenderTextAsPdf(std::string_view utf8Text);

}  // namespace platform
