/*
 * Append() turns an entry into one tab-separated line and ReadNew() turns new lines back into
 * entries, starting at the byte offset read_. Both rely on the same order of ten fields, so a
 * change to one must be made in the other.
 */
#include "sim/journal/SimLoadJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

namespace sim {
namespace {

// The fields of SimJournalEntry in their order, the kind last.
constexpr std::size_t kFields = 10;
// These words are stored in the file, and ReadNew() skips lines with another kind; renaming one
// makes existing lines unreadable.
constexpr const char* kLoad = "load";
constexpr const char* kOrder = "order";

// Keeps empty fields: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

SimLoadJournal::SimLoadJournal(std::filesystem::path file) : file_(std::move(file)) {}

bool SimLoadJournal::Append(const SimJournalEntry& entry) const {
  const std::string fields[kFields] = {entry.orderId,  entry.completedOrder, entry.yktno,
                                       entry.cityno,   entry.cardNo,         entry.posId,
                                       entry.amount,   entry.balanceAfter,   entry.time,
                                       entry.kind == SimJournalEntry::Kind::Order ? kOrder : kLoad};
  std::string line;
  for (const std::string& field : fields) {
    // A separator inside a field would break the line format, so the entry is refused before the
    // file is opened.
    if (field.find_first_of("\t\r\n") != std::string::npos) return false;
    line += (line.empty() ? "" : "\t") + field;
  }
  line += '\n';
  const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const ssize_t written = ::write(fd, line.data(), line.size());
  const bool closed = ::close(fd) == 0;
  return closed && written == static_cast<ssize_t>(line.size());
}

std::vector<SimJournalEntry> SimLoadJournal::ReadNew() {
  std::vector<SimJournalEntry> entries;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return entries;
  in.seekg(static_cast<std::streamoff>(read_));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // Takes only lines with their line break: for "abc\nde" `start` ends at 4, and "de" waits for
  // the next call.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::vector<std::string> f = Split(text.substr(start, end - start));
    // A malformed line is passed over but still counts in read_, so it is not looked at again.
    if (f.size() != kFields || (f[9] != kLoad && f[9] != kOrder)) continue;
    entries.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                       f[9] == kOrder ? SimJournalEntry::Kind::Order : SimJournalEntry::Kind::Load});
  }
  read_ += start;
  return entries;
}

std::string SimLocalTime14() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Fourteen digits and the terminating null need 15 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

}  // namespace sim
