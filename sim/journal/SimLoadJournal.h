#pragma once
// The card front-end's record of its orders, as the simulated front-end
// keeps it and the simulated application server reads it: the two peers run
// as separate programs in the demo, and the server lists what the front-end
// handed out and completed. The front-end reads it back when it starts
// again, so that a result heard before is still known as such.
//
// One line per entry, fields separated by tabs. Each line is appended with
// one write to a file opened for appending, so a reader sees whole lines or
// none of a line; a reader keeps its place and takes only new lines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct SimJournalEntry {
  enum class Kind {
    Load,   // a load reached a card (a result "1"), told once per order
    Order,  // an order handed out for a load (the amount check answered)
  };

  std::string orderId;         // the front-end's order id
  std::string completedOrder;  // Load: the unfinished paid order it completed; empty for a plain load
  std::string yktno;           // card-system code, 6 digits
  std::string cityno;          // city code, 4 digits
  std::string cardNo;          // without its padding
  std::string posId;           // the terminal's id
  std::string amount;          // cents, decimal digits
  std::string balanceAfter;    // Load: cents, decimal digits; empty for an order
  std::string time;            // when the front-end heard it: "YYYYMMDDhhmmss", local time
  Kind kind = Kind::Load;

  bool operator==(const SimJournalEntry&) const = default;
};

class SimLoadJournal {
 public:
  explicit SimLoadJournal(std::filesystem::path file);

  // Appends one entry (the file is created, mode 0600, when missing). False
  // when it cannot be written or a field holds a tab or a line break.
  bool Append(const SimJournalEntry& entry) const;
  // The entries appended since the last call (all of them at the first); a
  // missing file holds none.
  std::vector<SimJournalEntry> ReadNew();

 private:
  std::filesystem::path file_;
  std::uintmax_t read_ = 0;  // bytes of whole lines taken so far
};

// The local time now as "YYYYMMDDhhmmss".
std::string SimLocalTime14();

}  // namespace sim
