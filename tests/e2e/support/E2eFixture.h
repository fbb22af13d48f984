#pragma once
// GoogleTest fixtures over E2eWorld. LibraryFixture starts the peers and the
// library (no terminal); TerminalFixture first puts the simulated terminal
// behind a private pcscd and skips where none can run. At the end of every
// test the library must unload cleanly: its process ends at once with
// status 0 (under the sanitizers that also means no leak and no error).
#include <gtest/gtest.h>

#include <memory>

#include "E2eWorld.h"

namespace e2e {

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the library now (SetUp does it unless `startLater_` is set).
  LibraryProcess& StartLibrary() { return world_->StartLibrary(); }
  LibraryReply Call(const std::string& member, const std::vector<std::string>& arguments = {}) {
    return world_->Call(member, arguments);
  }
  // The library ends cleanly now; false (with a failure) when it does not.
  bool ExpectCleanExit();

  bool startLater_ = false;
  bool withTerminal_ = false;
  std::unique_ptr<E2eWorld> world_;
};

class TerminalFixture : public LibraryFixture {
 protected:
  TerminalFixture() { withTerminal_ = true; }
};

}  // namespace e2e
