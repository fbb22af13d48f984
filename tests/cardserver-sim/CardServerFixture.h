#pragma once
// A fresh simulated card server on an ephemeral port with the sample
// settings, and the text pieces the tests build requests from.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CardKeys.h"
#include "CardServerClient.h"
#include "CardServerSim.h"
#include "platform/settings/OperatorSettings.h"
#include "support/TestAppFolder.h"

namespace cardserver_test {

inline constexpr const char* kMerchant = "41110100100000600000";
inline constexpr const char* kRequestDateTime = "20240301093015";
inline constexpr const char* kTradeTime = "20240301120000";
inline constexpr const char* kPageSignature = "0123456789abcdef0123456789ABCDEF";

inline std::string Zeros(std::size_t count) { return std::string(count, '0'); }
inline std::string Pad20(const std::string& text) { return text + std::string(20 - text.size(), ' '); }
inline std::string Hex2(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%02zX", value);
  return text;
}
inline std::string Hex4(std::size_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04zX", value);
  return text;
}
inline std::string Dec8(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lld", value);
  return text;
}
// Header of a request: type, date-time, "10", card-data length, "000000".
inline std::string Header(const std::string& type, std::size_t cardDataLength) {
  return type + kRequestDateTime + "10" + Dec4(cardDataLength) + "000000";
}

class CardServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = platform::OperatorSettings::Load(testing_support::SampleOperatorSettings());
    keys = sim::CardKeys::FromSettings(settings);
    server = std::make_unique<cardserver_sim::CardServerSim>(settings);
    ASSERT_TRUE(server->Start());
  }

  Exchanged Send(const std::string& frame) { return Exchange(server->Port(), frame); }
  // Frames a message of `type` from its body parts and sends it.
  Exchanged Send(const std::string& type, const std::string& fields, const std::string& cardData,
                 const std::string& tail = Zeros(10)) {
    return Send(Frame(Header(type, cardData.size()) + fields + cardData + tail));
  }

  platform::OperatorSettings settings;
  sim::CardKeys keys;
  std::unique_ptr<cardserver_sim::CardServerSim> server;
};

}  // namespace cardserver_test
