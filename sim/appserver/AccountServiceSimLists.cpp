// The list requests of AccountServiceSim: one table row per request code.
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

}  // namespace

void AccountServiceSim::SetList(const std::string& code, const std::vector<SimListRecord>& records) {
  const std::string element = code == "JFSE" ? "pointlist" : "orderlist";
  std::string xml;
  for (const SimListRecord& record : records) {
    xml += "<" + element + ">";
    for (const auto& [name, value] : record) xml += "<" + name + ">" + SimXmlEscape(value) + "</" + name + ">";
    xml += "</" + element + ">";
  }
  SetListXml(code, std::move(xml));
}

void AccountServiceSim::SetListXml(const std::string& code, std::string xml) {
  std::lock_guard lock(state_->mutex);
  state_->listXml[code] = std::move(xml);
}

void AccountServiceSim::SetTotalPoint(std::optional<std::string> total) {
  std::lock_guard lock(state_->mutex);
  state_->totalPoint = std::move(total);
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
                         return reply;
                       }});
  }
}

}  // namespace sim
