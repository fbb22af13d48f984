/*
 * Runs the firmware upgrade of PosTerminal on simulated hardware and checks its result, the
 * commands that reach the flash, the pauses and the state the terminal is left in. A test arranges
 * the shared simulator, flash, fake clock and fake service first, then makes the terminal and
 * calls UpdateFirmware or PosInUpdate, which connect by themselves when needed. The flag of
 * UseTerminalWaitingForFirmware picks the command list, false for list A and true for list B. A
 * finished list A gives 0, a finished list B 1, no terminal waiting for firmware -1, and a list
 * that fails or cannot be sent -2.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/pcsc/PcscStatus.h"
#include "support/PosTerminalFixture.h"
#include "terminal/ReaderStatus.h"

namespace {

using namespace std::chrono_literals;
using sim::Bytes;

class PosTerminalFirmwareTest : public testing_support::PosTerminalFixture {
 protected:
  // Sleeps asked for from now on.
  std::vector<std::chrono::milliseconds> SleepsSince(std::size_t mark) {
    // The log of sleeps keeps growing during a test, so the caller notes its size before the step
    // it measures. The mark must not exceed the present size, and both iterators have to come from
    // the same local vector.
    const auto all = time.Sleeps();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }
};

TEST_F(PosTerminalFirmwareTest, ListAUpgradeWritesTheWholeFlashWithItsPauses) {
  UseTerminalWaitingForFirmware(false);
  PosTerminal& pos = MakeTerminal();
  // Connecting here puts the pauses of the connect before the mark, so that only those of the
  // upgrade are compared.
  ASSERT_EQ(pos.GetPosStatus(), 830003);
  const std::size_t mark = time.Sleeps().size();

  EXPECT_EQ(pos.UpdateFirmware(), 0);
  EXPECT_EQ(flash->FirstError(), "");
  EXPECT_EQ(flash->Received(), 390u);
  EXPECT_TRUE(flash->ListAComplete());
  EXPECT_EQ(flash->Area(0x06), firmware.area06);
  const Bytes area00 = flash->Area(0x00);
  // Vectors compare by size as well as content, so the image must be exactly 0x3C00 = 15360 bytes
  // long.
  EXPECT_EQ(Bytes(area00.begin(), area00.begin() + 0x3C00), firmware.area00);
  EXPECT_FALSE(pos.PosInitSuccess());

  // 5 s before the list, then 50 ms before each command.
  std::vector<std::chrono::milliseconds> expected{5000ms};
  expected.insert(expected.end(), 390, 50ms);
  EXPECT_EQ(SleepsSince(mark), expected);
}

TEST_F(PosTerminalFirmwareTest, ListBUpgradeEndsWithTheTerminalLeavingTheBus) {
  UseTerminalWaitingForFirmware(true);
  PosTerminal& pos = MakeTerminal();
  const std::size_t mark = time.Sleeps().size();

  EXPECT_EQ(pos.UpdateFirmware(), 1);  // connects by itself
  EXPECT_EQ(flash->FirstError(), "");
  EXPECT_TRUE(flash->ListBComplete());
  EXPECT_EQ(flash->ImageB(), firmware.imageB);
  EXPECT_EQ(flash->Value0A(), firmware.value0A);
  // The last packet of list B makes the terminal drop off the bus, so this status goes with
  // success, not failure.
  EXPECT_EQ(pos.ReaderStatus(), platform::pcsc::kDeviceNotConnected);
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_TRUE(SleepsSince(mark).empty());  // back to back
  EXPECT_EQ(service.CountOf("stop"), 0);
}

TEST_F(PosTerminalFirmwareTest, ListBFinishingPacketCountsOnlyWhenTheTerminalLeaves) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int result;
  };
  // The rows differ only in how packet 168, the last of list B, ends.
  const Case cases[] = {
      {"left the bus", [] {}, 1},
      {"answered with success", [this] { updating->SetDropStatus(0); }, 1},
      {"answered with an error", [this] { flash->FailCommand(168, {0x65, 0x81}); }, -2},
      {"failed with another transport error",
       [this] { updating->SetDropStatus(static_cast<int32_t>(0x80100016u)); }, -2},
  };
  for (const Case& c : cases) {
    // The flash keeps its count and injected failure, so each row needs a new one. The handler
    // holds its own pointer to the flash and must be set again, and arrange() comes later because
    // it changes these new objects.
    flash = std::make_shared<sim::FirmwareFlashSim>(firmware.accessCode);
    updating = std::make_shared<sim::FirmwareUpdateBackend>(backend, flash);
    sim->SetUpdateHandler([f = flash](const Bytes& command) { return f->Process(command); });
    UseTerminalWaitingForFirmware(true);
    c.arrange();
    PosTerminal& pos = MakeTerminal();
    EXPECT_EQ(pos.UpdateFirmware(), c.result) << c.what;
    EXPECT_EQ(flash->Received(), 168u) << c.what;
    pos.ClosePos();
  }
}

TEST_F(PosTerminalFirmwareTest, FailedCommandStopsTheListAndClosesTheTerminal) {
  UseTerminalWaitingForFirmware(false);
  // Commands count from 1 and the failed one is included: 100 are received and the 101st is never
  // sent.
  flash->FailCommand(100, {0x65, 0x81});
  PosTerminal& pos = MakeTerminal();
  EXPECT_EQ(pos.UpdateFirmware(), -2);
  EXPECT_EQ(flash->Received(), 100u);
  EXPECT_FALSE(flash->ListAComplete());
  // Nothing is kept open for the next operation: the re-plugged terminal is
  // found afresh, and still waits for its firmware.
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_EQ(backend->Calls().disconnects, 1);
  EXPECT_EQ(service.CountOf("stop"), 0);
  // Asked last, since PosInUpdate connects and closes again and would raise the disconnect count
  // checked above.
  EXPECT_TRUE(pos.PosInUpdate());
}

TEST_F(PosTerminalFirmwareTest, HangDuringTheListRestartsTheService) {
  UseTerminalWaitingForFirmware(true);
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 830003);
  // Set after the connect, so that the hang strikes the upgrade and not the connect.
  sim->HangNext();
  EXPECT_EQ(pos.UpdateFirmware(), -2);
  EXPECT_EQ(pos.ReaderStatus(), kStatusTimeout);
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_EQ(service.CountOf("stop"), 1);
  sim->ReleaseHangs();
}

TEST_F(PosTerminalFirmwareTest, OnlyATerminalWaitingForFirmwareIsUpgraded) {
  PosTerminal& none = MakeTerminal();
  EXPECT_EQ(none.UpdateFirmware(), -1);  // no terminal at all

  // This reader is in its working state, so the connect sends its four commands and the upgrade
  // adds none.
  devices.AddReader(kReaderName);
  PosTerminal& working = MakeTerminal();
  EXPECT_EQ(working.UpdateFirmware(), -1);
  EXPECT_EQ(sim->Commands().size(), 4u);  // the connect sequence only
  EXPECT_EQ(flash->Received(), 0u);
  EXPECT_TRUE(working.PosInitSuccess());
}

TEST_F(PosTerminalFirmwareTest, WithoutValidFirmwareNothingIsSent) {
  for (const bool fm15160 : {false, true}) {
    UseTerminalWaitingForFirmware(fm15160);
    const std::size_t mark = time.Sleeps().size();
    PosTerminal& pos = MakeTerminal(false);
    EXPECT_TRUE(pos.FirmwareListA().empty());
    // The refusal comes before any connect, as neither a command nor a pause is recorded.
    EXPECT_EQ(pos.UpdateFirmware(), -2) << fm15160;
    EXPECT_TRUE(sim->Commands().empty());
    EXPECT_TRUE(SleepsSince(mark).empty());
    EXPECT_FALSE(pos.PosInitSuccess()) << fm15160;
  }
}

TEST_F(PosTerminalFirmwareTest, PosInUpdateConnectsLooksAndClosesAgain) {
  UseTerminalWaitingForFirmware(true);
  PosTerminal& pos = MakeTerminal();
  const std::size_t mark = time.Sleeps().size();
  EXPECT_TRUE(pos.PosInUpdate());
  EXPECT_FALSE(pos.PosInitSuccess());
  // The first pause is the one second before the connect; front() relies on at least one having
  // been recorded.
  EXPECT_EQ(SleepsSince(mark).front(), 1000ms);
  EXPECT_EQ(backend->Calls().disconnects, 1);

  sim->SetUpdateMode(false);
  // Removing the old reader first leaves a single one under this name, as after plugging it in
  // again.
  devices.RemoveAll();
  devices.AddReader(kReaderName);
  EXPECT_FALSE(pos.PosInUpdate());  // in its working state
  EXPECT_FALSE(pos.PosInitSuccess());
}

TEST_F(PosTerminalFirmwareTest, PosInUpdateLeavesAnOpenTerminalAlone) {
  devices.AddReader(kReaderName);
  PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  // Taken after the connect, so that equal counts later prove the answer came from the state
  // already held.
  const auto calls = backend->Calls();
  const std::size_t sleeps = time.Sleeps().size();
  sim->ClearCommands();
  EXPECT_FALSE(pos.PosInUpdate());
  EXPECT_TRUE(pos.PosInitSuccess());
  EXPECT_EQ(backend->Calls().connectAttempts, calls.connectAttempts);
  EXPECT_EQ(backend->Calls().disconnects, calls.disconnects);
  EXPECT_EQ(time.Sleeps().size(), sleeps);
  EXPECT_TRUE(sim->Commands().empty());
}

}  // namespace
