#pragma once
// The control's trades on the in-process simulated terminal against the
// simulated card server on 127.0.0.1: the card server's port and the result
// folder go into the test's settings, the card manager is made on demand
// (its resend thread starts with it) and goes before the card server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "CardServerSim.h"
#include "ControlTerminalFixture.h"

namespace ambrix_test {

// The page's values of the trades (the signature is any 32 characters).
inline constexpr const char* kPageDateTime = "20240301120000";
inline constexpr const char* kPageOrder = "20240301000000000017";
inline constexpr const char* kPageMerchant = "41110100100000600000";
inline constexpr const char* kPageSignature = "0123456789abcdef0123456789ABCDEF";

inline ambrix::TradeArguments PageArguments(const std::string& city, const std::string& amount) {
  return {amount, kPageDateTime, kPageOrder, kPageMerchant, "1", city, kPageSignature};
}

class ControlTradeFixture : public ControlTerminalFixture {
 protected:
  ControlTradeFixture() {
    server = std::make_unique<cardserver_sim::CardServerSim>(settings);
    if (!server->Start()) throw std::runtime_error("the card server does not listen");
    sim::AppendOperatorSettings(folder / "operator.xml",
                                "<AmbrixServerPort>" + std::to_string(server->Port()) + "</AmbrixServerPort>");
    settings = platform::OperatorSettings::Load(folder / "operator.xml");
    ambrix::LoadControlSettings(settings);
  }

  ~ControlTradeFixture() override {
    manager.reset();
    server->Stop();
  }

  ambrix::CityManager& Manager() {
    if (!manager) manager = std::make_unique<ambrix::CityManager>();
    return *manager;
  }

  std::filesystem::path ResultFile() const { return folder / "state" / "ComResult"; }

  // The kinds of the requests the card server got, in order.
  std::vector<cardserver_sim::MessageKind> Kinds() const {
    std::vector<cardserver_sim::MessageKind> kinds;
    for (const auto& request : server->Requests()) kinds.push_back(request.kind);
    return kinds;
  }

  // Every request well-formed and rightly signed.
  void ExpectRequestsOk() const {
    for (const auto& request : server->Requests())
      EXPECT_TRUE(request.Ok()) << request.type << ": " << ::testing::PrintToString(request.problems);
  }

  // The last request of `kind`; fails the test when there is none.
  cardserver_sim::CardServerRequest Last(cardserver_sim::MessageKind kind) const {
    const auto requests = server->Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->kind == kind) return *it;
    ADD_FAILURE() << "no request of kind " << cardserver_sim::KindName(kind);
    return {};
  }

  std::unique_ptr<cardserver_sim::CardServerSim> server;
  std::unique_ptr<ambrix::CityManager> manager;
};

}  // namespace ambrix_test
