/*
 * Brings up a world before a test and takes it down after it, turning a machine without pcscd into
 * a skip and an unclean library exit into a failure.
 */
#include "E2eFixture.h"

namespace e2e {

using namespace std::chrono_literals;

void LibraryFixture::SetUp() {
  world_ = std::make_unique<E2eWorld>();
  if (withTerminal_) {
    bool skip = false;
    const std::string why = world_->StartTerminal(skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
  }
  if (!startLater_) StartLibrary();
}

void LibraryFixture::TearDown() {
  // Pid() is -1 once a test has ended the library itself, so the exit is not checked twice.
  if (world_ && world_->library && world_->library->Pid() > 0) ExpectCleanExit();
  world_.reset();
}

bool LibraryFixture::ExpectCleanExit() {
  const auto status = world_->library->Exit(10s);
  if (!status) {
    ADD_FAILURE() << "the library did not unload within 10 s";
    return false;
  }
  EXPECT_EQ(DescribeStatus(*status), "exit 0");
  return DescribeStatus(*status) == "exit 0";
}

}  // namespace e2e
