#pragma once
// A test's own application folder with the sample operator settings, the
// protocol settings loaded from it, and a simulated application server that
// the library's addresses point at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/settings/OperatorSettings.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "sim/appserver/AppServerSim.h"
#include "CallOutcome.h"
#include "support/TestAppFolder.h"

namespace protocol_test {

class AppServerTest : public ::testing::Test {
 protected:
  AppServerTest() : settings_(platform::OperatorSettings::Load(folder_ / "operator.xml")) {
    LoadProtocolSettings(settings_);
    LoadAppServerScheme(settings_);
    sim_ = std::make_unique<sim::AppServerSim>(settings_);
    g_strAppPort = std::to_string(sim_->Port()) + "/";
    sim_->AddAccount({"shop01", "secret-1", "U0001", "张三", "P0001", "N0001", "a@b.cn", "13800138000", "0571-1",
                      "西湖路 1号", "310000", "3300", "3310"});
  }

  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_;
  std::unique_ptr<sim::AppServerSim> sim_;
};

}  // namespace protocol_test
