#pragma once
// The receipt of a load: its text (GBK, line feeds only, no byte-order mark,
// no terminating zero) and the file "print.txt" that the library prints.
#include <string>

inline constexpr const char* kReceiptFileName = "print.txt";

// The receipt of a load of `amount` yuan on card `cardNo`, whose balance was
// `before` and is `after`.
std::string BuildReceiptText(const std::string& cardNo, double amount, double before, double after);

enum class ReceiptWrite { Written, CannotCreate, CannotWrite };

// Creates `path` (replacing any file of that name, readable by its owner
// only) and writes `text` in one write. A failed write leaves the file.
ReceiptWrite WriteReceiptFile(const std::string& path, const std::string& text);
