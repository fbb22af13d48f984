/*
 * Prepares a complete installation for each launcher test and runs the launcher on it within the
 * test process. The constructor moves the locks into the test's folder, installs the old files,
 * sets the server's offer and writes its address into operator.xml. A test may change any of this
 * before it calls Run, then looks at the recorded services, the server's fetches and the files.
 * The lock folder and connectivity probe are set outside the fixture object, so the destructor
 * resets both for the next test.
 */
#include "StartFixture.h"

#include <regex>

#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"
#include "platform/net/Connectivity.h"

namespace start_test {

// Size and fill letter differ in all four, so a swapped file cannot pass for another. Tests
// compare files with a fresh call, so equal calls must give equal bytes.
std::string OldMain() { return testing_support::MakeVersionedElf({1, 0, 0, 1}, 3000, 'a'); }
std::string OldCore() { return testing_support::MakeVersionedElf({1, 0, 0, 1}, 2000, 'b'); }
std::string NewMain() { return testing_support::MakeVersionedElf({1, 0, 0, 2}, 5000, 'c'); }
std::string NewCore() { return testing_support::MakeVersionedElf({1, 0, 0, 2}, 4000, 'd'); }

StartTest::StartTest() {
  platform::OverrideInstanceLockFolder(folder_.Path());
  Install("TarvoClient", OldMain());
  Install("libHTTP.so", OldCore());
  Install("retry.xml", std::string(kCounterBefore));
  server_.Offer({"1.0.0.2", NewMain()}, {"1.0.0.2", NewCore()});
  SetUpdateBase(server_.BaseAddress());
  options_.updater.appFolder = folder_.Path();
  options_.updater.timeouts.connect = std::chrono::seconds(10);
  options_.updater.timeouts.lowSpeedTime = std::chrono::seconds(1);
}

StartTest::~StartTest() {
  platform::InstallConnectivityProbe({});
  platform::OverrideInstanceLockFolder({});
}

void StartTest::Install(const std::string& name, const std::optional<std::string>& bytes) {
  std::error_code ec;
  // The error is ignored because the file may not exist yet.
  std::filesystem::remove(folder_ / name, ec);
  if (bytes) {
    // Mode 0755 lets an installed program be executed.
    ASSERT_TRUE(platform::WriteFileAtomically(folder_ / name, *bytes, 0755)) << name;
  }
}

std::optional<std::string> StartTest::Read(const std::string& name) const {
  std::string bytes;
  if (!std::filesystem::exists(folder_ / name) || !platform::ReadWholeFile(folder_ / name, bytes)) return std::nullopt;
  return bytes;
}

void StartTest::SetSetting(const std::string& name, const std::string& value) {
  std::string settings;
  ASSERT_TRUE(platform::ReadWholeFile(folder_ / "operator.xml", settings));
  // regex_replace returns its input unchanged when nothing matches, so a misspelt setting would
  // otherwise go unnoticed. In `value`, a $ is read as a format reference.
  ASSERT_NE(settings.find("<" + name + ">"), std::string::npos) << name;
  settings = std::regex_replace(settings, std::regex("<" + name + ">[^<]*</" + name + ">"),
                                "<" + name + ">" + value + "</" + name + ">");
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "operator.xml", settings, 0600));
}

int StartTest::Run(const std::vector<std::string>& arguments) { return RunLauncher(arguments, services_, options_); }

std::vector<std::string> StartTest::StrayFiles(const std::vector<std::string>& allowed) const {
  std::vector<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    const std::string name = entry.path().filename().string();
    // Lock files lie here because the constructor moved them into this folder, so they are not
    // leftovers of an update.
    if (name.rfind("tarvo-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".lock") continue;
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) stray.push_back(name);
  }
  return stray;
}

}  // namespace start_test
