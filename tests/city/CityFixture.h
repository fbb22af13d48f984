#pragma once
// A test with its own application folder, the simulated front-end running
// with the folder's operator settings, and the card layer loaded against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <memory>
#include <vector>

#include "CityTestValues.h"
#include "FrontEndSim.h"
#include "support/FakeTime.h"
#include "support/TestAppFolder.h"

namespace city_test {

class CityFixture : public ::testing::Test {
 protected:
  CityFixture()
      : settings_(platform::OperatorSettings::Load(folder_ / "operator.xml")), sim_(settings_) {}

  void SetUp() override {
    ASSERT_TRUE(sim_.Start());
    ApplyClientSettings(settings_, sim_.Port());
    LibraryInit();
  }

  void TearDown() override {
    LibraryExit();
    sim_.Stop();
    fakeTime_.reset();
    SetTerminalIdentitySource({}, {});
  }

  // Installs a clock that moves only when told to (or when slept on) until
  // the end of the test, after the card layer is unloaded.
  testing_support::FakeTime& UseFakeTime() {
    if (!fakeTime_) fakeTime_ = std::make_unique<testing_support::FakeTime>();
    return *fakeTime_;
  }

  std::vector<std::string> MessageNumbers() const {
    std::vector<std::string> numbers;
    for (const auto& request : sim_.Requests()) numbers.push_back(request.messageNo);
    return numbers;
  }

  // The request the front-end took, checked by its parser, then compared
  // field by field with `expected`.
  static void ExpectFields(const frontend_sim::ReceivedRequest& request,
                           const std::vector<std::pair<std::string, std::string>>& expected) {
    std::string problems;
    for (const auto& problem : request.problems) problems += problem + "; ";
    EXPECT_TRUE(request.Ok()) << request.messageNo << ": " << problems;
    for (const auto& [name, value] : expected)
      EXPECT_EQ(request.Field(name), value) << request.messageNo << " field " << name;
  }

  // A stored message (the result record, a diagnostic record) as the
  // front-end would parse it.
  frontend_sim::ReceivedRequest ParseStored(const std::string& message) const {
    return frontend_sim::ParseRequest(message, settings_.GetOr("SignKey1Release", ""),
                                      settings_.GetOr("MeroidRelease", ""));
  }

  std::string Meroid() const { return settings_.GetOr("MeroidRelease", ""); }
  static std::string Proxyoid() { return std::string(20 - kUserid.size(), ' ') + kUserid; }

  // Files under log/ (diagnostic records).
  std::vector<std::filesystem::path> LogFiles(const std::string& extension = ".log") const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "log", ec))
      if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  testing_support::TestAppFolder folder_;
  platform::OperatorSettings settings_;
  frontend_sim::FrontEndSim sim_;
  std::unique_ptr<testing_support::FakeTime> fakeTime_;
};

}  // namespace city_test
