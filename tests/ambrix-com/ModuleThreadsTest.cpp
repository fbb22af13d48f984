// Threads a component starts: joined when the module goes, and one given up
// on holds the module until it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "ControlModuleHost.h"
#include "platform/com/ComModule.h"
#include "platform/com/ModuleThreads.h"

namespace {

using namespace platform::com;

TEST(ModuleThreads, HungThreadHoldsTheModuleUntilItEndsAndOthersAreJoined) {
  ComModule module{{}};
  std::atomic<int> ended{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    ModuleThreads threads(module);
    ASSERT_TRUE(threads.Start([&] { ++ended; }));
    ASSERT_TRUE(threads.Start([&, released] {
      released.wait();
      ++ended;
    }));
    ASSERT_TRUE(com_tests::Eventually([&] { return threads.Running() == 1; }, "the first thread ends"));
    EXPECT_EQ(module.CanUnloadNow(), S_OK) << "a thread that runs holds nothing by itself";

    // The component gives up on the blocked one: it holds the module.
    threads.HoldRunning();
    threads.HoldRunning();  // held once only
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    release.set_value();
    EXPECT_TRUE(com_tests::Eventually([&] { return module.CanUnloadNow() == S_OK; }, "the hung thread lets go"));
    EXPECT_EQ(module.Unlock(), E_UNEXPECTED) << "no lock left over";
    // A new thread after ended ones: they are joined on the way.
    ASSERT_TRUE(threads.Start([&] { ++ended; }));
  }  // joins every thread
  EXPECT_EQ(ended, 3);
}

}  // namespace
