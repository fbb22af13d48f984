#pragma once
// A test's own application folder with the sample operator settings, the
// protocol settings loaded from it, and a simulated application server with
// the account and list requests, which the library's addresses point at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CallOutcome.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/AppServerTransport.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "support/TestAppFolder.h"

namespace account_test {

// The account every fixture knows; texts are GBK.
inline sim::AppAccount ShopAccount() {
  return {"shop01", "secret-1", "U0001", "张三", "P00000000001", "N0001", "a@b.cn", "13800138000",
          "0571-1", "西湖路 1号", "310000", "3300", "1791"};
}

class AccountServerTest : public ::testing::Test {
 protected:
  AccountServerTest() : settings_(platform::OperatorSettings::Load(folder_ / "operator.xml")) {
    LoadProtocolSettings(settings_);
    LoadAppServerScheme(settings_);
    server_ = std::make_unique<sim::AppServerSim>(settings_);
    service_ = std::make_unique<sim::AccountServiceSim>(*server_);
    g_strAppPort = std::to_string(server_->Port()) + "/";
    service_->AddAccount(ShopAccount());
  }

  void LogIn() {
    tagLoginResponse reply;
    HttpInterface().Login("shop01", "secret-1", reply);
  }

  // The body of the n-th request the server received.
  std::string Body(std::size_t index) const { return server_->Requests().at(index).body; }
  std::string LastBody() const { return server_->Requests().back().body; }

  // The double MD5 of a password, computed by the simulated server.
  static std::string Hash(const std::string& password) {
    return sim::AppServerSim::Md5Hex(sim::AppServerSim::Md5Hex(password));
  }

  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_;
  std::unique_ptr<sim::AppServerSim> server_;
  std::unique_ptr<sim::AccountServiceSim> service_;
};

using protocol_test::Local;
using protocol_test::Outcome;
using protocol_test::Phone;

}  // namespace account_test
