/*
 * Turns a SimRunState into an XML document and back with pugixml. One table per record type pairs
 * attribute names with members, and both directions walk the same tables, so a field added to a
 * table is written and read alike. Put converts GBK to UTF-8 on the way out and Reader::Get
 * converts back on the way in. Reading fills a separate state and hands it over only after the
 * root and each element have passed; writing builds the whole text in memory before the file is
 * touched.
 */
#include "sim/appserver/SimRunStateFile.h"

#include <pugixml.hpp>

#include <sstream>
#include <system_error>
#include <utility>

#include "platform/fs/ReplacingFile.h"
#include "platform/text/Gbk.h"

namespace sim {
namespace {

constexpr const char* kRoot = "appserver-run";
// Written into the root and compared for equality on reading, so a file with another number is
// reported as Damaged, not converted.
constexpr int kVersion = 1;

// A row is an attribute name and a pointer to a std::string member; `value.*member` then reads or
// sets that field of a given object. Members of other types do not fit and need code of their own,
// as `registered` has.
template <typename T>
using Fields = std::vector<std::pair<const char*, std::string T::*>>;

// The password has no row, so an account read back gets none from the file; the hash, which
// belongs to the enclosing SimRunState::Account, is handled beside the table. A row added here
// becomes a required attribute, and files written before it then read as Damaged.
const Fields<AppAccount>& AccountFields() {
  static const Fields<AppAccount> fields = {
      {"userid", &AppAccount::userid},         {"loginName", &AppAccount::loginName},
      {"username", &AppAccount::username},     {"posid", &AppAccount::posid},
      {"nfcid", &AppAccount::nfcid},           {"email", &AppAccount::email},
      {"mobiltel", &AppAccount::mobiltel},     {"tel", &AppAccount::tel},
      {"address", &AppAccount::address},       {"postcode", &AppAccount::postcode},
      {"provinceid", &AppAccount::provinceid}, {"cityid", &AppAccount::cityid}};
  return fields;
}

const Fields<SimRegistration>& RegistrationFields() {
  static const Fields<SimRegistration> fields = {
      {"userid", &SimRegistration::userid},     {"email", &SimRegistration::email},
      {"username", &SimRegistration::username}, {"passwordHash", &SimRegistration::passwordHash},
      {"posid", &SimRegistration::posid},       {"nfcid", &SimRegistration::nfcid},
      {"cityno", &SimRegistration::cityno},     {"mobiltel", &SimRegistration::mobiltel},
      {"address", &SimRegistration::address},   {"postcode", &SimRegistration::postcode}};
  return fields;
}

// The owner is not a row here, since it belongs to SimRunState::Order and not to the order itself.
const Fields<SimUnfinishedOrder>& OrderFields() {
  static const Fields<SimUnfinishedOrder> fields = {{"orderid", &SimUnfinishedOrder::orderid},
                                                    {"cardno", &SimUnfinishedOrder::cardno},
                                                    {"cardmianhao", &SimUnfinishedOrder::cardmianhao},
                                                    {"yktid", &SimUnfinishedOrder::yktid},
                                                    {"cityid", &SimUnfinishedOrder::cityid},
                                                    {"posid", &SimUnfinishedOrder::posid},
                                                    {"cityname", &SimUnfinishedOrder::cityname},
                                                    {"orderflagid", &SimUnfinishedOrder::orderflagid},
                                                    {"orderflagname", &SimUnfinishedOrder::orderflagname},
                                                    {"amt", &SimUnfinishedOrder::amt},
                                                    {"ordertime", &SimUnfinishedOrder::ordertime}};
  return fields;
}

// Attribute names are case-sensitive: a load has "orderId" where an unfinished order has
// "orderid". Amount and balance stay text, so they come back digit for digit.
const Fields<SimJournalEntry>& LoadFields() {
  static const Fields<SimJournalEntry> fields = {
      {"orderId", &SimJournalEntry::orderId}, {"completedOrder", &SimJournalEntry::completedOrder},
      {"yktno", &SimJournalEntry::yktno},     {"cityno", &SimJournalEntry::cityno},
      {"cardNo", &SimJournalEntry::cardNo},   {"posId", &SimJournalEntry::posId},
      {"amount", &SimJournalEntry::amount},   {"balanceAfter", &SimJournalEntry::balanceAfter},
      {"time", &SimJournalEntry::time}};
  return fields;
}

// The node is a light handle, so passing it by value still changes the document. pugixml copies
// the value, which lets the converted temporary die at the end of the statement.
void Put(pugi::xml_node node, const char* name, const std::string& gbk) {
  node.append_attribute(name) = platform::GbkToUtf8(gbk).c_str();
}

template <typename T>
void PutAll(pugi::xml_node node, const Fields<T>& fields, const T& value) {
  for (const auto& [name, member] : fields) Put(node, name, value.*member);
}

// Reading: every attribute a table names must be there.
class Reader {
 public:
  // An attribute that is there but empty is accepted; only a missing one fails, with a text such
  // as "<order> without owner", and then `gbk` keeps its value.
  bool Get(pugi::xml_node node, const char* name, std::string& gbk) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
      if (problem_.empty()) problem_ = std::string("<") + node.name() + "> without " + name;
      return false;
    }
    gbk = platform::Utf8ToGbk(attribute.value());
    return true;
  }
  template <typename T>
  bool GetAll(pugi::xml_node node, const Fields<T>& fields, T& value) {
    for (const auto& [name, member] : fields) {
      // Stops at the first missing attribute, with the fields before it already filled in.
      if (!Get(node, name, value.*member)) return false;
    }
    return true;
  }
  const std::string& Problem() const { return problem_; }
  void Fail(std::string problem) {
    // The first problem is kept and later ones are dropped, so the report names the place where
    // reading went wrong.
    if (problem_.empty()) problem_ = std::move(problem);
  }

 private:
  std::string problem_;
};

// Appends records in document order, which preserves the order in which orders were handed out and
// loads recorded. After a false return `state` holds the elements read so far, including the
// half-read one, so the caller has to discard it.
bool ReadNodes(const pugi::xml_node root, SimRunState& state, Reader& reader) {
  for (const pugi::xml_node node : root.children()) {
    // Text between elements is a node too, and is passed over.
    if (node.type() != pugi::node_element) continue;
    const std::string name = node.name();
    bool ok = true;
    if (name == "account") {
      SimRunState::Account account;
      ok = reader.GetAll(node, AccountFields(), account.account) && reader.Get(node, "hash", account.hash);
      state.accounts.push_back(std::move(account));
    } else if (name == "registration") {
      SimRegistration registration;
      ok = reader.GetAll(node, RegistrationFields(), registration);
      state.registrations.push_back(std::move(registration));
    } else if (name == "bill") {
      std::string order, billState;
      ok = reader.Get(node, "order", order) && reader.Get(node, "state", billState);
      // A second bill element for the same order replaces the first, while repeated elements of
      // the other kinds are appended.
      state.billStates[order] = billState;
    } else if (name == "order") {
      SimRunState::Order order;
      ok = reader.Get(node, "owner", order.owner) && reader.GetAll(node, OrderFields(), order.order);
      state.orders.push_back(std::move(order));
    } else if (name == "load") {
      SimRunState::Load load;
      ok = reader.Get(node, "owner", load.owner) && reader.GetAll(node, LoadFields(), load.entry);
      state.loads.push_back(std::move(load));
    } else if (name == "completed") {
      std::string order;
      ok = reader.Get(node, "order", order);
      state.completed.push_back(std::move(order));
    } else {
      // An unknown element fails the whole file. If it were skipped, the next write would drop it
      // without notice.
      reader.Fail("unknown element <" + name + ">");
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

SimRunStateRead ReadSimRunState(const std::filesystem::path& file, SimRunState& state, std::string& problem) {
  std::error_code error;
  // Missing needs a clear answer that the file does not exist. When the check itself fails,
  // load_file gets to try, so a file that may be there is not mistaken for a first start.
  if (!std::filesystem::exists(file, error) && !error) return SimRunStateRead::Missing;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) {
    problem = std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset);
    return SimRunStateRead::Damaged;
  }
  const pugi::xml_node root = doc.document_element();
  // as_int gives 0 for a missing version, which differs from kVersion, and a document without a
  // root element has an empty name, so both end here.
  if (std::string(root.name()) != kRoot || root.attribute("version").as_int() != kVersion) {
    problem = std::string("not <") + kRoot + " version=\"" + std::to_string(kVersion) + "\">";
    return SimRunStateRead::Damaged;
  }
  const pugi::xml_attribute registered = root.attribute("registered");
  SimRunState read;
  // The default of -1 stands for a missing attribute and is refused below together with negative
  // counts; 0 is a valid count.
  read.registered = registered.as_int(-1);
  if (read.registered < 0) {
    problem = "no count of registrations";
    return SimRunStateRead::Damaged;
  }
  Reader reader;
  if (!ReadNodes(root, read, reader)) {
    problem = reader.Problem();
    return SimRunStateRead::Damaged;
  }
  // Reached only when everything was read, so the failures above leave the caller's state
  // untouched.
  state = std::move(read);
  return SimRunStateRead::Loaded;
}

// Bills come out sorted by order id, as the map holds them, and the lists keep their own order, so
// equal states give equal text.
bool WriteSimRunState(const std::filesystem::path& file, const SimRunState& state) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("version") = kVersion;
  root.append_attribute("registered") = state.registered;
  for (const SimRunState::Account& account : state.accounts) {
    pugi::xml_node node = root.append_child("account");
    PutAll(node, AccountFields(), account.account);
    Put(node, "hash", account.hash);
  }
  for (const SimRegistration& registration : state.registrations)
    PutAll(root.append_child("registration"), RegistrationFields(), registration);
  for (const auto& [order, billState] : state.billStates) {
    pugi::xml_node node = root.append_child("bill");
    Put(node, "order", order);
    Put(node, "state", billState);
  }
  for (const SimRunState::Order& order : state.orders) {
    pugi::xml_node node = root.append_child("order");
    Put(node, "owner", order.owner);
    PutAll(node, OrderFields(), order.order);
  }
  for (const SimRunState::Load& load : state.loads) {
    pugi::xml_node node = root.append_child("load");
    Put(node, "owner", load.owner);
    PutAll(node, LoadFields(), load.entry);
  }
  for (const std::string& order : state.completed) Put(root.append_child("completed"), "order", order);

  std::ostringstream text;
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  // The file holds password hashes and personal details, hence access for its owner alone.
  platform::ReplacingFile out(file, 0600);
  // The chain stops at the first failure, so Commit is not reached after a failed open or write.
  return out.Open() && out.Write(text.str()) && out.Commit();
}

}  // namespace sim
