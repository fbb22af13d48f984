#pragma once
// The demo's arrangement of the simulated application server: the accounts
// of the demo file, the terminal of its first account handed over to a new
// registration (the demo has one terminal), a history of the weeks before
// the run for that account, and one paid top-up of the demo's card whose
// card write never finished.
#include <string>
#include <vector>

#include "sim/appserver/AccountServiceSim.h"

namespace sim {

// The unfinished order the demo starts with: 20 yuan for the Chongqing purse
// card of the demo terminal (3104000012345678), paid the day before `today`.
SimUnfinishedOrder SimDemoUnfinishedOrder(const std::string& posid, const std::string& today);

// `today` is "YYYYMMDD". The history, one record a day: recharges (CZOS)
// from the day before `today` back 30 days, so that today's list holds the
// recharges of the run; purchases (XFOS, 5), bill payments (SHJFOS, 23) and
// points (JFSE, 20; total 210) from `today` back, since the demo makes none
// of those but points.
void ArrangeSimDemo(AccountServiceSim& service, const std::vector<AppAccount>& accounts, const std::string& today);

// The date `days` days before "YYYYMMDD", in the same form.
std::string SimDaysBefore(const std::string& date, int days);

}  // namespace sim
