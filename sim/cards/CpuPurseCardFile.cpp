/*
 * Keeps a purse card's contents in an XML file between runs. KeepPurseCard ties the parts
 * together: it reads the file, restores the card from it if the serial matches, moves a damaged
 * file aside, writes the current contents and then installs a hook that rewrites the file after
 * each command that changed the card. Reading fills a separate Contents and hands it over only
 * when everything was valid, so the card never receives half a file. The reader and the writer
 * must agree on element and attribute names.
 */
#include "CpuPurseCardFile.h"

#include <pugixml.hpp>

#include <charconv>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/fs/ReplacingFile.h"

namespace sim {
namespace {

constexpr const char* kRoot = "purse-card";
constexpr int kVersion = 1;

// Reading: the first thing wrong is kept; every later read then fails too.
class Reader {
 public:
  template <typename T>
  T Number(pugi::xml_node node, const char* name) {
    // A missing attribute has already set the problem when the text comes back empty, so the check
    // below does not replace that message with a vaguer one.
    const std::string text = Text(node, name);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits and fit T: for a uint8_t, "255" passes, while "256", "12x" and
    // "-1" are refused. Parsing into the widest type first is what lets the range be checked
    // before the cast.
    if (problem_.empty() && (text.empty() || error != std::errc() || end != text.data() + text.size() ||
                             value > std::numeric_limits<T>::max())) {
      problem_ = Where(node, name) + " is not a number of its range";
    }
    return problem_.empty() ? static_cast<T>(value) : T{};
  }
  Bytes Hex(pugi::xml_node node, const char* name) {
    const std::string text = Text(node, name);
    try {
      // Bad hex arrives as an exception and is turned into a stored problem, so callers read on
      // without handling errors field by field.
      return problem_.empty() ? FromHex(text) : Bytes{};
    } catch (const std::invalid_argument&) {
      problem_ = Where(node, name) + " is not hex";
      return {};
    }
  }
  void Fail(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
  }
  const std::string& Problem() const { return problem_; }

 private:
  static std::string Where(pugi::xml_node node, const char* name) {
    return std::string("<") + node.name() + "> " + name;
  }
  std::string Text(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute && problem_.empty()) problem_ = Where(node, name) + " is missing";
    // pugixml returns an empty string for an attribute that is not there, so this is valid in both
    // cases.
    return attribute.value();
  }

  std::string problem_;
};

void ReadChildren(pugi::xml_node root, CpuPurseCard::Contents& c, Reader& r) {
  for (const pugi::xml_node node : root.children()) {
    // Skips comments and other nodes that are not elements, so a comment in the file does no harm.
    if (node.type() != pugi::node_element) continue;
    const std::string name = node.name();
    if (name == "binary") {
      const uint8_t sfi = r.Number<uint8_t>(node, "sfi");
      c.binaries[sfi] = r.Hex(node, "data");
    } else if (name == "record") {
      const uint8_t sfi = r.Number<uint8_t>(node, "sfi");
      // Records are appended in file order, which the writer keeps newest first, so record 1 is
      // record 1 again after loading.
      c.records[sfi].push_back(r.Hex(node, "data"));
    } else if (name == "pin") {
      const uint8_t reference = r.Number<uint8_t>(node, "reference");
      c.triesLeft[reference] = r.Number<uint8_t>(node, "tries");
    } else if (name == "transaction") {
      CpuPurseCard::Transaction t;
      t.type = r.Number<uint8_t>(node, "type");
      t.counter = r.Number<uint16_t>(node, "counter");
      t.amount = r.Number<uint32_t>(node, "amount");
      t.balanceAfter = r.Number<uint32_t>(node, "balanceAfter");
      t.terminalId = r.Hex(node, "terminal");
      t.date = r.Hex(node, "date");
      t.time = r.Hex(node, "time");
      t.mac2 = r.Hex(node, "mac2");
      t.tac = r.Hex(node, "tac");
      c.transactions.push_back(std::move(t));
    } else {
      // An unknown element makes the file damaged rather than being skipped, since the next write
      // would silently lose it.
      r.Fail("unknown element <" + name + ">");
    }
  }
}

void Put(pugi::xml_node node, const char* name, const Bytes& bytes) {
  node.append_attribute(name) = ToHex(bytes).c_str();
}

void Put(pugi::xml_node node, const char* name, unsigned long long number) {
  node.append_attribute(name) = std::to_string(number).c_str();
}

}  // namespace

PurseCardFileRead ReadPurseCardFile(const std::filesystem::path& file, CpuPurseCard::Contents& contents,
                                    std::string& problem) {
  std::error_code error;
  // Missing is reported only when the check itself worked. If it fails with an error, loading is
  // still tried and its result decides.
  if (!std::filesystem::exists(file, error) && !error) return PurseCardFileRead::Missing;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) {
    problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
    return PurseCardFileRead::Damaged;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != kRoot || root.attribute("version").as_int() != kVersion) {
    problem = std::string("not <") + kRoot + " version=\"" + std::to_string(kVersion) + "\">";
    return PurseCardFileRead::Damaged;
  }
  Reader r;
  CpuPurseCard::Contents read;
  read.serial = r.Hex(root, "serial");
  read.balance = r.Number<uint32_t>(root, "balance");
  read.onlineCounter = r.Number<uint16_t>(root, "online");
  read.offlineCounter = r.Number<uint16_t>(root, "offline");
  ReadChildren(root, read, r);
  // One check is enough for all the reads above, because the reader holds on to the first problem.
  if (!r.Problem().empty()) {
    problem = r.Problem();
    return PurseCardFileRead::Damaged;
  }
  // The only place where the caller's contents are touched; on Missing or Damaged they stay as
  // passed in.
  contents = std::move(read);
  return PurseCardFileRead::Loaded;
}

bool WritePurseCardFile(const std::filesystem::path& file, const CpuPurseCard::Contents& c) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("version") = kVersion;
  Put(root, "serial", c.serial);
  Put(root, "balance", c.balance);
  Put(root, "online", c.onlineCounter);
  Put(root, "offline", c.offlineCounter);
  for (const auto& [sfi, data] : c.binaries) {
    pugi::xml_node node = root.append_child("binary");
    Put(node, "sfi", sfi);
    Put(node, "data", data);
  }
  for (const auto& [sfi, records] : c.records) {
    for (const Bytes& data : records) {
      pugi::xml_node node = root.append_child("record");
      Put(node, "sfi", sfi);
      Put(node, "data", data);
    }
  }
  for (const auto& [reference, tries] : c.triesLeft) {
    pugi::xml_node node = root.append_child("pin");
    Put(node, "reference", reference);
    // A negative count is stored as 0, since the conversion to unsigned would turn it into a huge
    // number that the reader refuses.
    Put(node, "tries", static_cast<unsigned long long>(tries < 0 ? 0 : tries));
  }
  for (const CpuPurseCard::Transaction& t : c.transactions) {
    pugi::xml_node node = root.append_child("transaction");
    Put(node, "type", t.type);
    Put(node, "counter", t.counter);
    Put(node, "amount", t.amount);
    Put(node, "balanceAfter", t.balanceAfter);
    Put(node, "terminal", t.terminalId);
    Put(node, "date", t.date);
    Put(node, "time", t.time);
    Put(node, "mac2", t.mac2);
    Put(node, "tac", t.tac);
  }
  std::ostringstream text;
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  platform::ReplacingFile out(file, 0600);
  // The steps stop at the first failure, so Commit is not reached unless opening and writing both
  // succeeded.
  return out.Open() && out.Write(text.str()) && out.Commit();
}

bool KeepPurseCard(CpuPurseCard& card, const std::filesystem::path& file, std::string& note) {
  CpuPurseCard::Contents contents;
  std::string problem;
  PurseCardFileRead read = ReadPurseCardFile(file, contents, problem);
  // Restore runs only for a file that was read, and a refusal leaves the card unchanged. A valid
  // file of another serial is then handled like a damaged one and moved aside.
  if (read == PurseCardFileRead::Loaded && !card.Restore(contents)) {
    problem = "the card of serial " + ToHex(contents.serial) + ", not this one";
    read = PurseCardFileRead::Damaged;
  }
  // Taken after the restore, so the balance is the restored one on success and otherwise the one
  // the card was set up with.
  const CpuPurseCard::Contents now = card.Kept();
  switch (read) {
    case PurseCardFileRead::Loaded:
      note = "card taken back from " + file.string() + ": balance " + std::to_string(now.balance) +
             ", online counter " + std::to_string(now.onlineCounter) + ", offline counter " +
             std::to_string(now.offlineCounter);
      break;
    case PurseCardFileRead::Missing:
      note = "no card in " + file.string() + " yet: a new card of balance " + std::to_string(now.balance);
      break;
    case PurseCardFileRead::Damaged: {
      std::filesystem::path aside = file;
      aside += ".damaged";
      std::error_code error;
      // Has to happen before the write below, which uses the same path. With the error code a
      // failed rename does not throw; the note then says the file was replaced.
      std::filesystem::rename(file, aside, error);
      note = "the card in " + file.string() + " is damaged (" + problem +
             "): " + (error ? "replaced" : "moved to " + aside.string()) + ", a new card of balance " +
             std::to_string(now.balance);
      break;
    }
  }
  // The path is captured by value because the card keeps this function after the call has
  // returned. It works only from the contents it is given, since the hook runs with the card
  // locked and must not call the card.
  const auto write = [file](const CpuPurseCard::Contents& c) {
    if (!WritePurseCardFile(file, c)) std::cerr << "card: cannot write its contents to " << file.string() << "\n";
  };
  // Writing at once gives a new card its file before the first command changes anything.
  write(now);
  card.SetChangeHook(write);
  return read == PurseCardFileRead::Loaded;
}

}  // namespace sim
