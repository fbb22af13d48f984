#pragma once
// Rows of the error-text tables behind ErrorText.h. Each table is searched in
// row order; a code matches a row only when the whole strings are equal.
#include <span>

struct LocalErrorRow {
  int code;
  const char* text;
};

// A text that one card system gives a code instead of the row's own text.
struct CardSystemText {
  const char* yktno = nullptr;
  const char* text = nullptr;
};

struct ErrorRow {
  const char* code;
  // The text when no card-system case applies; kNoRow when the row then does
  // not match at all and the search goes on.
  const char* text;
  // Compared with the current card-system code from left to right; unused
  // entries stay empty.
  CardSystemText cases[3] = {};
};

inline constexpr const char* kNoRow = nullptr;

// Local codes of the library (1-17 and the client codes it raises itself).
std::span<const LocalErrorRow> LocalErrorTable();
// Result codes of the card front-end.
std::span<const ErrorRow> ServerErrorTable();
// Answers of the card company's host relayed by the front-end (012...).
std::span<const ErrorRow> CardCompanyErrorTable();
// Answers of the load host (020...).
std::span<const ErrorRow> LoadHostErrorTable();
// The client code book shared with the browser control (8...).
std::span<const ErrorRow> ClientErrorTable();
// Result codes of the application server.
std::span<const ErrorRow> PhoneErrorTable();
