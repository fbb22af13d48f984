#pragma once
// The card procedures of Shenzhen (city code 1755, card system 518000).
#include <string>
#include <vector>

#include "city/CommCity.h"

class CityShenZhen : public CommCity {
 public:
  CityShenZhen() {
    m_Cityno = "1755";
    m_Yktno = "518000";
  }

  void GetCPUCardInfo() override;
  void CPULoad() override;
  void SZExecuteScript() override;

  // The commands of a script: "COM" + command, repeated. False when the
  // text is malformed or holds anything but card pass-through commands.
  static bool SplitScript(const std::string& script, std::vector<std::string>& commands);
};
