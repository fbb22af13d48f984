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

struct ListRequest {
  const char* code;
  std::vector<AppField> fields;
  const char* replyType;
  bool hasDates;
  bool hasTotal;
};

const std::vector<ListRequest>& ListRequests() {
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
  return it == cities.end() ? yktno : it->second;
}

// With the state locked: a load that reached a card recorded (see
// AccountServiceSim::Record).
void RecordLoad(AccountServiceSim::State& state, const SimJournalEntry& load) {
  if (!state.loaded.insert(load.orderId).second) return;  // its result came again
  const std::string& orderId = load.completedOrder.empty() ? load.orderId : load.completedOrder;
  if (!load.completedOrder.empty() && !state.loaded.insert(orderId).second) return;
  const std::string owner = state.Holder(load.posId);
  const std::string date = load.time.substr(0, 8);
  state.dated["CZOS"].push_back({owner, date,
                                 {{"orderid", orderId},
                                  {"yktname", AppServerSim::EncodeText(CityOfCardSystem(load.yktno))},
                                  {"cardno", load.cardNo},
                                  {"amt", load.amount},
                                  {"senddate", load.time},
                                  {"orderstates", AppServerSim::EncodeText("成功")}}});
  const long points = std::strtol(load.amount.c_str(), nullptr, 10) / 100;
  if (points > 0) {
    state.dated["JFSE"].push_back({owner, date,
                                   {{"orderid", orderId},
                                    {"posid", load.posId},
                                    {"pointvalue", std::to_string(points)},
                                    {"pointtxn", AppServerSim::EncodeText("充值送积分")},
                                    {"applytime", load.time}}});
    if (state.totalPoint) {
      state.totalPoint = std::to_string(std::strtol(state.totalPoint->c_str(), nullptr, 10) + points);
    }
  }
  auto& orders = state.unfinished;
  orders.erase(std::remove_if(orders.begin(), orders.end(),
                              [&](const SimUnfinishedOrder& o) { return o.orderid == orderId; }),
               orders.end());
}

// With the state locked: an order the front-end handed out, kept once.
void RecordOrder(AccountServiceSim::State& state, const SimJournalEntry& order) {
  for (const auto& known : state.runOrders) {
    if (known.order.orderid == order.orderId) return;
  }
  state.runOrders.push_back({state.Holder(order.posId),
                             {order.orderId, order.cardNo, order.cardNo, order.yktno, order.cityno, order.posId,
                              CityOfCardSystem(order.yktno), "1", "写卡失败", order.amount, order.time}});
}

void RecordEntry(AccountServiceSim::State& state, const SimJournalEntry& entry) {
  if (entry.kind == SimJournalEntry::Kind::Order) RecordOrder(state, entry);
  else RecordLoad(state, entry);
}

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
  std::vector<const AccountServiceSim::State::Dated*> chosen;
  for (const auto& record : it->second) {
    if (!record.owner.empty() && record.owner != form.Get("userid")) continue;
    if ((!start.empty() && record.date < start) || (!end.empty() && record.date > end)) continue;
    chosen.push_back(&record);
  }
  // Newest first; of one date, the last that came first.
  std::reverse(chosen.begin(), chosen.end());
  std::stable_sort(chosen.begin(), chosen.end(), [](const auto* a, const auto* b) { return a->date > b->date; });
  std::vector<SimListRecord> records;
  for (const auto* record : chosen) records.push_back(record->record);
  return ListXml(ListElement(code), records);
}

}  // namespace

void AccountServiceSim::SetList(const std::string& code, const std::vector<SimListRecord>& records) {
  SetListXml(code, ListXml(ListElement(code), records));
}

void AccountServiceSim::SetListXml(const std::string& code, std::string xml) {
  std::lock_guard lock(state_->mutex);
  state_->listXml[code] = std::move(xml);
}

void AccountServiceSim::SetTotalPoint(std::optional<std::string> total) {
  std::lock_guard lock(state_->mutex);
  state_->totalPoint = std::move(total);
}

void AccountServiceSim::AddDatedRecord(const std::string& code, const std::string& owner, SimListRecord record) {
  std::string date;
  for (const auto& [name, value] : record) {
    if (name == DateField(code)) date = value.substr(0, 8);
  }
  std::lock_guard lock(state_->mutex);
  state_->dated[code].push_back({owner, date, std::move(record)});
}

std::vector<SimUnfinishedOrder> AccountServiceSim::State::Unfinished(const std::string& userid) const {
  std::vector<SimUnfinishedOrder> orders = unfinished;
  for (const RunOrder& run : runOrders) {
    if (!userid.empty() && !run.owner.empty() && run.owner != userid) continue;
    if (loaded.count(run.order.orderid) != 0) continue;
    if (server->OrderState(run.order.orderid) != AppServerSim::kPaidState) continue;
    orders.push_back(run.order);
  }
  return orders;
}

void AccountServiceSim::Record(const SimJournalEntry& entry) {
  std::lock_guard lock(state_->mutex);
  RecordEntry(*state_, entry);
}

void AccountServiceSim::FollowJournal(const std::filesystem::path& file) {
  std::lock_guard lock(state_->mutex);
  state_->journal = std::make_unique<SimLoadJournal>(file);
}

void AccountServiceSim::AddUnfinishedOrder(SimUnfinishedOrder order) {
  std::lock_guard lock(state_->mutex);
  state_->unfinished.push_back(std::move(order));
}

bool AccountServiceSim::CompleteOrder(const std::string& orderid) {
  std::lock_guard lock(state_->mutex);
  const std::vector<SimUnfinishedOrder> listed = state_->Unfinished({});
  const bool found = std::any_of(listed.begin(), listed.end(), [&](const auto& o) { return o.orderid == orderid; });
  auto& orders = state_->unfinished;
  orders.erase(std::remove_if(orders.begin(), orders.end(), [&](const auto& o) { return o.orderid == orderid; }),
               orders.end());
  state_->loaded.insert(orderid);
  return found;
}

std::vector<std::string> AccountServiceSim::UnfinishedOrderIds() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  for (const SimUnfinishedOrder& order : state_->Unfinished({})) ids.push_back(order.orderid);
  return ids;
}

void AccountServiceSim::RegisterListRequests(AppServerSim& server) {
  const std::shared_ptr<State> state = state_;
  for (const ListRequest& request : ListRequests()) {
    const std::string code = request.code;
    const bool hasDates = request.hasDates;
    const bool hasTotal = request.hasTotal;
    server.AddRequest({code, {}, request.fields, request.replyType, false,
                       [state, code, hasDates, hasTotal](const AppForm& form) {
                         std::lock_guard lock(state->mutex);
                         if (state->journal) {
                           for (const SimJournalEntry& entry : state->journal->ReadNew()) RecordEntry(*state, entry);
                         }
                         if (state->Authorised(form.Get("userid"), form.Get("password")) == nullptr) {
                           return AppReply{kWrongPassword, {}, {}, {}};
                         }
                         if (hasDates && form.Get("startdate") > form.Get("enddate")) {
                           return AppReply{kDatesReversed, {}, {}, {}};
                         }
                         AppReply reply;
                         if (hasTotal && state->totalPoint) reply.elements = {{"totalpoint", *state->totalPoint}};
                         const auto it = state->listXml.find(code);
                         if (it != state->listXml.end()) reply.rawXml = it->second;
                         reply.rawXml += DatedXml(*state, code, form);
                         if (code == "BCZOS") reply.rawXml += OrdersXml(state->Unfinished(form.Get("userid")));
                         return reply;
                       }});
  }
}

}  // namespace sim
