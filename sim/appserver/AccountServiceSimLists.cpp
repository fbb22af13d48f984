// The list requests of AccountServiceSim: one table row per request code.
#include <algorithm>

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

}  // namespace

void AccountServiceSim::SetList(const std::string& code, const std::vector<SimListRecord>& records) {
  SetListXml(code, ListXml(code == "JFSE" ? "pointlist" : "orderlist", records));
}

void AccountServiceSim::SetListXml(const std::string& code, std::string xml) {
  std::lock_guard lock(state_->mutex);
  state_->listXml[code] = std::move(xml);
}

void AccountServiceSim::SetTotalPoint(std::optional<std::string> total) {
  std::lock_guard lock(state_->mutex);
  state_->totalPoint = std::move(total);
}

void AccountServiceSim::AddUnfinishedOrder(SimUnfinishedOrder order) {
  std::lock_guard lock(state_->mutex);
  state_->unfinished.push_back(std::move(order));
}

bool AccountServiceSim::CompleteOrder(const std::string& orderid) {
  std::lock_guard lock(state_->mutex);
  auto& orders = state_->unfinished;
  const auto it = std::find_if(orders.begin(), orders.end(), [&](const auto& o) { return o.orderid == orderid; });
  if (it == orders.end()) return false;
  orders.erase(it);
  return true;
}

std::vector<std::string> AccountServiceSim::UnfinishedOrderIds() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  for (const SimUnfinishedOrder& order : state_->unfinished) ids.push_back(order.orderid);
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
                         if (code == "BCZOS") reply.rawXml += OrdersXml(state->unfinished);
                         return reply;
                       }});
  }
}

}  // namespace sim
