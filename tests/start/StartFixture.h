#pragma once
// Fixtures of the launcher tests: an application folder of its own with the
// old pair of files installed and a counter of 3, a simulated update server
// offering the new pair, the instance locks kept inside the folder, and
// launcher services that record what the launcher asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Launcher.h"
#include "LauncherServices.h"
#include "UpdateStepHook.h"
#include "sim/webserver/UpdateServerSim.h"
#include "support/TestAppFolder.h"
#include "support/VersionedElf.h"

namespace start_test {

class RecordingServices final : public LauncherServices {
 public:
  struct Started {
    std::filesystem::path program;
    std::vector<std::string> argv;
  };
  void MessageBox(const std::string& gbkText) override { messages.push_back(gbkText); }
  bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& argv) override {
    started.push_back({program, argv});
    return startSucceeds;
  }
  void OpenPage(const std::string& url) override { pages.push_back(url); }

  std::vector<std::string> messages;  // GBK
  std::vector<Started> started;
  std::vector<std::string> pages;
  bool startSucceeds = true;
};

// Records every step of an update and fails the one named.
class FailAtStep final : public UpdateStepHook {
 public:
  explicit FailAtStep(std::string step) : step_(std::move(step)) {}
  bool BeforeStep(std::string_view step) override {
    seen.emplace_back(step);
    return step != step_;
  }
  std::vector<std::string> seen;

 private:
  std::string step_;
};

// The two files in the versions the tests use: "old" 1.0.0.1 and "new"
// 1.0.0.2, each pair with bytes of its own.
std::string OldMain();
std::string OldCore();
std::string NewMain();
std::string NewCore();
// The counter file as the tests find it before a run.
inline constexpr const char* kCounterBefore = "<?xml version=\"1.0\"?>\n<retry>3</retry>\n";
// The counter after a successful update (known answer: pugixml's default output).
inline constexpr const char* kCounterAfterSuccess = "<?xml version=\"1.0\"?>\n<retry>1</retry>\n";
// The counter after a failed attempt.
inline constexpr const char* kCounterAfterFailure = "<?xml version=\"1.0\"?>\n<retry>4</retry>\n";
// What the launcher tells the user when it refused an update and starts the
// old client (GBK).
inline constexpr const char* kUpdateFailedMessage = "升级失败，请稍后重试！";

class StartTest : public testing::Test {
 protected:
  StartTest();
  ~StartTest() override;

  // Writes `bytes` as `name` in the folder (nothing for nullopt: no file).
  void Install(const std::string& name, const std::optional<std::string>& bytes);
  std::optional<std::string> Read(const std::string& name) const;
  void SetUpdateBase(const std::string& address) { SetSetting("UpdateBaseAddress", address); }
  // Sets an operator setting already in the folder's settings.
  void SetSetting(const std::string& name, const std::string& value);
  // Runs the launcher in-process on the folder.
  int Run(const std::vector<std::string>& arguments = {"5"});
  // Files in the folder other than the expected ones (leftovers of a run).
  std::vector<std::string> StrayFiles(const std::vector<std::string>& allowed) const;

  testing_support::TestAppFolder folder_;
  sim::UpdateServerSim server_;
  RecordingServices services_;
  LauncherOptions options_;
};

}  // namespace start_test
