// The request codes the simulated application server knows from the start.
// Each entry gives the form's fields in order (signed or not), the reply's
// type name and how it answers a form that passed the checks.
#include "sim/appserver/AppServerSim.h"

namespace sim {

void AppServerSim::RegisterBuiltInRequests() {
  // Login: the double MD5 of the account's password must match.
  AddRequest({"UTLG", {}, {{"loginname"}, {"password"}}, "appUserLoginBack", true, [this](const AppForm& form) {
                AppAccount account;
                if (!FindAccount(form.Get("loginname"), account) ||
                    form.Get("password") != Md5Hex(Md5Hex(account.password))) {
                  return AppReply{"000013", {}, {}};
                }
                AppReply reply;
                reply.elements = {{"userid", account.userid},     {"username", EncodeText(account.username)},
                                  {"posid", account.posid},       {"nfcid", account.nfcid},
                                  {"email", account.email},       {"mobiltel", account.mobiltel},
                                  {"tel", account.tel},           {"address", EncodeText(account.address)},
                                  {"postcode", account.postcode}, {"provinceid", account.provinceid},
                                  {"cityid", account.cityid}};
                reply.signedValues = {account.userid, account.posid, account.nfcid};
                return reply;
              }});
}

}  // namespace sim
