// The terminal members of HttpInterface on the real smart-card stack: the
// simulated terminal is a vpcd card behind a private pcscd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eFixture.h"

namespace e2e {
namespace {

using Commands = std::vector<std::string>;

class TerminalMembers : public TerminalFixture {
 protected:
  std::string Flag(const char* member) { return Call(member).Outcome() + "=" + Call(member).Value(); }
  // The connect sequence: identification, terminal file, record, data block.
  Commands ConnectSequence() const {
    const std::string record = world_->settings.GetOr("TerminalRecord", "");
    return {"FF00000014", "00A40000023F01", "00D68B0082" + record, "00B0850280"};
  }
};

TEST_F(TerminalMembers, FindAndIdentifyTheTerminal) {
  EXPECT_EQ(Call("GetErrCode").Value(), "0");  // no reader device yet
  // No terminal was ever found: the empty path is no HID device.
  EXPECT_EQ(Call("IsReaderRemove").Value(), "1");
  // vpcd's reader has two slots, both named like the terminal.
  EXPECT_EQ(Call("GetPosNum").Value(), "2");
  EXPECT_EQ(Call("GetPosVector").values, world_->pcscd->Readers());

  const LibraryReply id = Call("GetPosID");
  ASSERT_EQ(id.Outcome(), "returned");
  EXPECT_EQ(id.Value(), E2eWorld::kTerminalId);
  EXPECT_EQ(world_->terminal->Commands(), ConnectSequence());
  // Asking for the id leaves nothing open.
  EXPECT_EQ(Call("PosInitSuccess").Value(), "0");
  EXPECT_EQ(Call("HasReader").Value(), "1");
  EXPECT_EQ(Call("IsReaderRemove").Value(), "0");
  EXPECT_EQ(Call("GetPosID").Value(), E2eWorld::kTerminalId);  // and it opens again
}

TEST_F(TerminalMembers, ConnectKeepsTheTerminalOpenUntilReleased) {
  ASSERT_EQ(Call("ConnectReader").Outcome(), "returned");
  EXPECT_EQ(Call("PosInitSuccess").Value(), "1");
  EXPECT_EQ(Call("PosInWork").Value(), "1");
  EXPECT_EQ(Call("ResOk").Value(), "1");
  EXPECT_EQ(Call("IsOldVerPos").Value(), "0");
  world_->terminal->ClearCommands();
  // Open: neither a second connect nor the update check touches the device.
  EXPECT_EQ(Call("ConnectReader").Outcome(), "returned");
  EXPECT_EQ(Call("PosInUpdate").Value(), "0");
  EXPECT_EQ(world_->terminal->Commands(), Commands{});

  ASSERT_EQ(Call("DisConnectReader").Outcome(), "returned");
  EXPECT_EQ(Call("PosInitSuccess").Value(), "0");
  EXPECT_EQ(world_->terminal->Commands(), Commands{});
}

TEST_F(TerminalMembers, DisConnectServerSignalsTheFailureAndReleasesTheTerminal) {
  // Nothing open: nothing is sent, nothing fails.
  EXPECT_EQ(Call("DisConnectServer").Outcome(), "returned");
  EXPECT_EQ(world_->terminal->Commands(), Commands{});

  ASSERT_EQ(Call("ConnectReader").Outcome(), "returned");
  world_->terminal->ClearCommands();
  EXPECT_EQ(Call("DisConnectServer").Outcome(), "returned");
  EXPECT_EQ(world_->terminal->Commands(), (Commands{"BCC7000000", "BFBB030000"}));
  EXPECT_EQ(Call("PosInitSuccess").Value(), "0");
  // Released for real: the next worker connects again.
  EXPECT_EQ(Call("GetPosID").Value(), E2eWorld::kTerminalId);
}

TEST_F(TerminalMembers, ReaderWithoutItsTerminalIsReportedBusy) {
  ASSERT_TRUE(world_->RemoveTerminal());
  EXPECT_EQ(Call("GetPosID").Outcome(), "MyRunTimeError:终端可能被其他程序占用，请关闭其他程序！！！");
  EXPECT_EQ(Call("PosInitSuccess").Value(), "0");
  ASSERT_TRUE(world_->InsertTerminal());
  EXPECT_EQ(Call("GetPosID").Value(), E2eWorld::kTerminalId);
}

}  // namespace
}  // namespace e2e
