#pragma once
// Loads that reached a card, as the simulated card front-end learns of them
// (a load result "1"), kept in a file the simulated application server
// reads: the two peers run as separate programs in the demo, and the server
// lists what the front-end completed.
//
// One line per load, fields separated by tabs. Each line is appended with
// one write to a file opened for appending, so a reader sees whole lines or
// none of a line; a reader keeps its place and takes only new lines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

struct SimCompletedLoad {
  std::string orderId;         // the front-end's order id of the load
  std::string completedOrder;  // the unfinished paid order it completed; empty for a plain load
  std::string yktno;           // card-system code, 6 digits
  std::string cityno;          // city code, 4 digits
  std::string cardNo;          // without its padding
  std::string posId;           // the terminal's id
  std::string amount;          // cents, decimal digits
  std::string balanceAfter;    // cents, decimal digits
  std::string time;            // when the result came: "YYYYMMDDhhmmss", local time

  bool operator==(const SimCompletedLoad&) const = default;
};

class SimLoadJournal {
 public:
  explicit SimLoadJournal(std::filesystem::path file);

  // Appends one load (the file is created, mode 0600, when missing). False
  // when it cannot be written or a field holds a tab or a line break.
  bool Append(const SimCompletedLoad& load) const;
  // The loads appended since the last call (all of them at the first); a
  // missing file holds none.
  std::vector<SimCompletedLoad> ReadNew();

 private:
  std::filesystem::path file_;
  std::uintmax_t read_ = 0;  // bytes of whole lines taken so far
};

// The local time now as "YYYYMMDDhhmmss".
std::string SimLocalTime14();

}  // namespace sim
