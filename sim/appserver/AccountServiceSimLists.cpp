// The list requests of AccountServiceSim: one table row per request code,
// and the records the run adds to them.
#include <algorithm>
#include <cstdlib>

#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AccountServiceSimState.h"
#include "sim/httpserver/SimText.h"

namespace sim {
namespace {

constexpr const char* kWrongPassword = "000013";
constexpr const char* kDatesReversed = "000014";

// One row of the request table. hasDates turns on the check for reversed dates, hasTotal adds the
// totalpoint element; the record lists are appended for any code that has them.
struct ListRequest {
  const char* code;
  std::vector<AppField> fields;
  const char* replyType;
  bool hasDates;
  bool hasTotal;
};

const std::vector<ListRequest>& ListRequests() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<ListRequest> requests = {
      {"SHJFOS", {{"userid"}, {"password"}, {"startdate"}, {"enddate"}}, "payLifeOrderBack", true, false},
      {"BCZOS",
       {{"userid"}, {"password"}, {"startdate", false}, {"enddate", false}, {"posid", false}, {"cardno", false}},
       "reloadOrderBack",
       true,
       false},
      {"CZOS", {{"userid"}, {"password"}, {"startdate"}, {"enddate"}}, "cardOrderBack", true, false},
      {"XFOS", {{"userid"}, {"password"}, {"startdate"}, {"enddate"}}, "cardOrderBack", true, false},
      {"JFSE", {{"userid"}, {"password"}}, "pointListBack", false, true},
  };
  return requests;
}

const char* ListElement(const std::string& code) { return code == "JFSE" ? "pointlist" : "orderlist"; }

// The child whose first 8 digits date a record of the code.
const char* DateField(const std::string& code) {
  // These names must match the children RecordLoad writes (senddate for CZOS, applytime for JFSE),
  // because AddDatedRecord finds a record's date by them.
  if (code == "SHJFOS") return "ordertime";
  if (code == "JFSE") return "applytime";
  return "senddate";
}

// The city of a card-system code, as the card trade lists name it.
std::string CityOfCardSystem(const std::string& yktno) {
  static const std::map<std::string, std::string> cities = {
      {"266000", "青岛"}, {"400000", "重庆"}, {"330000", "南昌"}, {"310000", "宁波"},
      {"318000", "台州"}, {"150000", "哈尔滨"}, {"518000", "深圳"}, {"312000", "绍兴"},
      {"361000", "厦门"}, {"130000", "长春"}, {"643000", "自贡"}};
  const auto it = cities.find(yktno);
  // An unlisted code is returned unchanged, so "999999" appears as its own city name and the field
  // is not left blank.
  return it == cities.end() ? yktno : it->second;
}

// With the state locked: a journal entry recorded; false when it changed
// nothing.
bool RecordEntry(AccountServiceSim::State& state, const SimJournalEntry& entry) {
  // Any kind other than Order is taken as a load. The holder is looked up now and stored with the
  // load, so a terminal that changes hands later does not move old trades.
  if (entry.kind == SimJournalEntry::Kind::Order) return state.RecordOrder(entry);
  return state.RecordLoad(entry, state.Holder(entry.posId));
}

// Escapes the values but not the element names, which must be valid XML names already. No records
// give an empty string, with no enclosing element.
std::string ListXml(const std::string& element, const std::vector<SimListRecord>& records) {
  std::string xml;
  for (const SimListRecord& record : records) {
    xml += "<" + element + ">";
    for (const auto& [name, value] : record) xml += "<" + name + ">" + SimXmlEscape(value) + "</" + name + ">";
    xml += "</" + element + ">";
  }
  return xml;
}

std::string OrdersXml(const std::vector<SimUnfinishedOrder>& orders) {
  std::vector<SimListRecord> records;
  for (const SimUnfinishedOrder& o : orders) {
    // Only the two name texts are encoded here, so orders must be stored with them plain; encoding
    // them earlier would do it twice.
    records.push_back({{"orderid", o.orderid},
                       {"cardno", o.cardno},
                       {"cardmianhao", o.cardmianhao},
                       {"yktid", o.yktid},
                       {"cityid", o.cityid},
                       {"posid", o.posid},
                       {"cityname", AppServerSim::EncodeText(o.cityname)},
                       {"orderflagid", o.orderflagid},
                       {"orderflagname", AppServerSim::EncodeText(o.orderflagname)},
                       {"amt", o.amt},
                       {"ordertime", o.ordertime}});
  }
  return ListXml("orderlist", records);
}

// With the state locked: the run's records of `code` that the form asks for.
std::string DatedXml(const AccountServiceSim::State& state, const std::string& code, const AppForm& form) {
  const auto it = state.dated.find(code);
  if (it == state.dated.end()) return {};
  const std::string start = form.Get("startdate");
  const std::string end = form.Get("enddate");
  // Points into the state's own records to spare copies; good only while the mutex is held and the
  // vector is not changed.
  std::vector<const AccountServiceSim::State::Dated*> chosen;
  for (const auto& record : it->second) {
    if (!record.owner.empty() && record.owner != form.Get("userid")) continue;
    // Plain string comparison orders dates correctly because they are all eight digits, and both
    // ends count: 20240105 to 20240110 includes records of the 5th and of the 10th. A record
    // without a date sorts before any start date and drops out once one is given.
    if ((!start.empty() && record.date < start) || (!end.empty() && record.date > end)) continue;
    chosen.push_back(&record);
  }
  // Newest first; of one date, the last that came first.
  std::reverse(chosen.begin(), chosen.end());
  // The sort must be stable to keep the reversed order within a date. A and B of 20240105, then C
  // of 20240103, reverse to C, B, A and sort to B, A, C.
  std::stable_sort(chosen.begin(), chosen.end(), [](const auto* a, const auto* b) { return a->date > b->date; });
  std::vector<SimListRecord> records;
  for (const auto* record : chosen) records.push_back(record->record);
  return ListXml(ListElement(code), records);
}

}  // namespace

bool AccountServiceSim::State::RecordLoad(const SimJournalEntry& load, const std::string& owner) {
  if (!loaded.insert(load.orderId).second) return false;  // its result came again
  // Stored before the next check, so a load that adds no trade is still saved and replayed after a
  // restart.
  loads.push_back({owner, load});
  const std::string& orderId = load.completedOrder.empty() ? load.orderId : load.completedOrder;
  // Two loads may name the same completed order. If L1 completed O1 and L2 names O1 too, L2 stops
  // here without a second trade or points; it still returns true, because loads has grown and must
  // be saved.
  if (!load.completedOrder.empty() && !loaded.insert(orderId).second) return true;
  const std::string date = load.time.substr(0, 8);
  dated["CZOS"].push_back({owner, date,
                           {{"orderid", orderId},
                            {"yktname", AppServerSim::EncodeText(CityOfCardSystem(load.yktno))},
                            {"cardno", load.cardNo},
                            {"amt", load.amount},
                            {"senddate", load.time},
                            {"orderstates", AppServerSim::EncodeText("成功")}}});
  // Whole yuan only, as the division drops the rest: "5050" cents give 50 points, "99" give 0 and
  // so no JFSE record. Text that is no number also counts as 0.
  const long points = std::strtol(load.amount.c_str(), nullptr, 10) / 100;
  if (points > 0) {
    dated["JFSE"].push_back({owner, date,
                             {{"orderid", orderId},
                              {"posid", load.posId},
                              {"pointvalue", std::to_string(points)},
                              {"pointtxn", AppServerSim::EncodeText("充值送积分")},
                              {"applytime", load.time}}});
    // With no total set, the points record is still added but no total is started. Otherwise "120"
    // and 50 points become "170".
    if (totalPoint) totalPoint = std::to_string(std::strtol(totalPoint->c_str(), nullptr, 10) + points);
  }
  // Takes the order off BCZOS whether it came from AddUnfinishedOrder or from the run.
  Complete(orderId);
  return true;
}

bool AccountServiceSim::State::RecordOrder(const SimJournalEntry& order) {
  for (const auto& known : runOrders) {
    if (known.order.orderid == order.orderId) return false;
  }
  // The values fill SimUnfinishedOrder by position, so a change to its field order must be matched
  // here. The card number serves as both cardno and cardmianhao, and the texts stay plain for
  // OrdersXml to encode.
  runOrders.push_back({Holder(order.posId),
                       {order.orderId, order.cardNo, order.cardNo, order.yktno, order.cityno, order.posId,
                        CityOfCardSystem(order.yktno), "1", "写卡失败", order.amount, order.time}});
  return true;
}

void AccountServiceSim::State::Complete(const std::string& orderid) {
  // Orders in runOrders are not erased: Unfinished filters them by this set, and RecordOrder still
  // recognises their ids if they come again.
  completed.insert(orderid);
  unfinished.erase(std::remove_if(unfinished.begin(), unfinished.end(),
                                  [&](const SimUnfinishedOrder& o) { return o.orderid == orderid; }),
                   unfinished.end());
}

void AccountServiceSim::SetList(const std::string& code, const std::vector<SimListRecord>& records) {
  // Takes no lock itself, since SetListXml does.
  SetListXml(code, ListXml(ListElement(code), records));
}

void AccountServiceSim::SetListXml(const std::string& code, std::string xml) {
  std::lock_guard lock(state_->mutex);
  state_->listXml[code] = std::move(xml);
}

// Replaces the running total, including points already added. Loads recorded later, or replayed by
// KeepState, add to the value set here.
void AccountServiceSim::SetTotalPoint(std::optional<std::string> total) {
  std::lock_guard lock(state_->mutex);
  state_->totalPoint = std::move(total);
}

void AccountServiceSim::AddDatedRecord(const std::string& code, const std::string& owner, SimListRecord record) {
  std::string date;
  // Reads only the arguments, so it needs no lock. "20240105123000" is dated "20240105"; a record
  // without the code's date field keeps an empty date.
  for (const auto& [name, value] : record) {
    if (name == DateField(code)) date = value.substr(0, 8);
  }
  std::lock_guard lock(state_->mutex);
  state_->dated[code].push_back({owner, date, std::move(record)});
}

std::vector<SimUnfinishedOrder> AccountServiceSim::State::Unfinished(const std::string& userid) const {
  // Orders given through AddUnfinishedOrder carry no owner or bill state, so they are listed to
  // every account without the checks below.
  std::vector<SimUnfinishedOrder> orders = unfinished;
  for (const RunOrder& run : runOrders) {
    // A run order whose terminal nobody held is listed to every account too.
    if (!userid.empty() && !run.owner.empty() && run.owner != userid) continue;
    if (completed.count(run.order.orderid) != 0) continue;
    // Asked of the server on each call, so an order appears as soon as its bill state is the paid
    // one, with nothing to update here.
    if (server->OrderState(run.order.orderid) != AppServerSim::kPaidState) continue;
    orders.push_back(run.order);
  }
  return orders;
}

void AccountServiceSim::Record(const SimJournalEntry& entry) {
  std::lock_guard lock(state_->mutex);
  // An entry already known changes nothing and causes no write, so the same one may arrive both
  // here and through the journal.
  if (RecordEntry(*state_, entry)) state_->Save();
}

void AccountServiceSim::FollowJournal(const std::filesystem::path& file) {
  std::lock_guard lock(state_->mutex);
  state_->journal = std::make_unique<SimLoadJournal>(file);
}

void AccountServiceSim::AddUnfinishedOrder(SimUnfinishedOrder order) {
  std::lock_guard lock(state_->mutex);
  // These orders are not part of the run state: they must be added again at each start, before
  // KeepState, so that the saved completed ids can remove them.
  state_->unfinished.push_back(std::move(order));
}

bool AccountServiceSim::CompleteOrder(const std::string& orderid) {
  std::lock_guard lock(state_->mutex);
  // Looked up before Complete, which would take the order off the list and make the answer false
  // every time.
  const std::vector<SimUnfinishedOrder> listed = state_->Unfinished({});
  const bool found = std::any_of(listed.begin(), listed.end(), [&](const auto& o) { return o.orderid == orderid; });
  // Its load, when the journal tells it, still adds its trade and points.
  state_->Complete(orderid);
  state_->Save();
  return found;
}

std::vector<std::string> AccountServiceSim::UnfinishedOrderIds() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  for (const SimUnfinishedOrder& order : state_->Unfinished({})) ids.push_back(order.orderid);
  return ids;
}

void AccountServiceSim::RegisterListRequests(AppServerSim& server) {
  // The handlers capture this shared pointer and copies of the row's values, not the object, so
  // they can run after it is gone.
  const std::shared_ptr<State> state = state_;
  for (const ListRequest& request : ListRequests()) {
    const std::string code = request.code;
    const bool hasDates = request.hasDates;
    const bool hasTotal = request.hasTotal;
    server.AddRequest({code, {}, request.fields, request.replyType, false,
                       [state, code, hasDates, hasTotal](const AppForm& form) {
                         std::lock_guard lock(state->mutex);
                         // Runs before the credentials are checked, so new entries are recorded
                         // even when this request is refused.
                         if (state->journal) {
                           bool changed = false;
                           for (const SimJournalEntry& entry : state->journal->ReadNew())
                             changed = RecordEntry(*state, entry) || changed;
                           // One write covers all the entries read. RecordEntry stands first in
                           // the "or" above because the other order would skip every entry after
                           // the first change.
                           if (changed) state->Save();
                         }
                         // The password field is compared with the stored hash as sent, so it has
                         // to carry the double MD5.
                         if (state->Authorised(form.Get("userid"), form.Get("password")) == nullptr) {
                           return AppReply{kWrongPassword, {}, {}, {}};
                         }
                         // Compared as text: 20240110 to 20240105 is answered with "000014".
                         if (hasDates && form.Get("startdate") > form.Get("enddate")) {
                           return AppReply{kDatesReversed, {}, {}, {}};
                         }
                         AppReply reply;
                         if (hasTotal && state->totalPoint) reply.elements = {{"totalpoint", *state->totalPoint}};
                         const auto it = state->listXml.find(code);
                         if (it != state->listXml.end()) reply.rawXml = it->second;
                         // The fixed list comes first, then the run's records, and for BCZOS the
                         // unfinished orders last. Each part may be empty.
                         reply.rawXml += DatedXml(*state, code, form);
                         if (code == "BCZOS") reply.rawXml += OrdersXml(state->Unfinished(form.Get("userid")));
                         return reply;
                       }});
  }
}

}  // namespace sim
