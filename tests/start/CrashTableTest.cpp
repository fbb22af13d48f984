// A launcher killed with SIGKILL before any step of a two-file update: the
// next start leaves the old pair or the new pair, never a mix, never a
// program without a version, and a later start completes the update.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sstream>

#include "ChildProcess.h"
#include "CAutoUpdater.h"
#include "StartFixture.h"
#include "platform/net/Connectivity.h"

namespace start_test {
namespace {

class CrashTableTest : public StartTest {
 protected:
  // Starts from the old pair and a counter of 3, with nothing left over.
  void Reset() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      if (entry.path().filename() != "operator.xml") std::filesystem::remove(entry.path());
    }
    Install("TarvoClient", OldMain());
    Install("libHTTP.so", OldCore());
    Install("retry.xml", std::string(kCounterBefore));
  }
  ChildResult Update(long killAt) {
    return RunChild({START_TEST_CHILD, "update", folder_.Path().string(), std::to_string(killAt)});
  }
  static std::vector<std::string> Steps(const std::string& out) {
    std::vector<std::string> steps;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("step ", 0) == 0) steps.push_back(line.substr(5));
    }
    return steps;
  }
  // The next start, here without a network: it can only repair and clean.
  bool NextStartOffline() {
    platform::InstallConnectivityProbe([](const std::string&) { return false; });
    CAutoUpdater updater(options_.updater);
    const bool ok = updater.CheckAndUpdate();
    platform::InstallConnectivityProbe({});
    return ok;
  }
};

TEST_F(CrashTableTest, KilledAtEachStepTheNextStartLeavesOneWholePair) {
  const ChildResult whole = Update(0);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> steps = Steps(whole.out);
  ASSERT_GE(steps.size(), 10u) << whole.out;
  ASSERT_NE(whole.out.find("result 1"), std::string::npos);

  for (std::size_t k = 1; k <= steps.size(); ++k) {
    SCOPED_TRACE("killed before " + steps[k - 1]);
    Reset();
    const ChildResult killed = Update(static_cast<long>(k));
    ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.out << killed.err;

    EXPECT_TRUE(NextStartOffline());
    const auto main = Read("TarvoClient");
    const auto core = Read("libHTTP.so");
    const bool oldPair = main == OldMain() && core == OldCore();
    const bool newPair = main == NewMain() && core == NewCore();
    EXPECT_TRUE(oldPair || newPair) << "main " << (main ? main->size() : 0) << " bytes, core "
                                    << (core ? core->size() : 0) << " bytes";
    const auto counter = Read("retry.xml");
    EXPECT_TRUE(counter == std::string(kCounterBefore) || (newPair && counter == std::string(kCounterAfterSuccess)));
    EXPECT_EQ(StrayFiles({"TarvoClient", "libHTTP.so", "operator.xml", "retry.xml"}), std::vector<std::string>{});

    // Back on the network, the update completes.
    services_ = RecordingServices();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Read("TarvoClient"), NewMain());
    EXPECT_EQ(Read("libHTTP.so"), NewCore());
  }
}

}  // namespace
}  // namespace start_test
