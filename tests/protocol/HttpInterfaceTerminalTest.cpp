/*
 * Exercises the HttpInterface members that reach the card terminal, using simulated readers, a
 * simulated terminal and a service whose stops and starts are counted. Tests arrange which devices
 * are present, create the terminal with MakeTerminal and then work through HttpInterface. Each
 * call uses a new temporary HttpInterface, yet the open state carries over from one call to the
 * next, so the order of calls matters. Counters of connects, disconnects and service stops show
 * what a call really did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pcsc/PcscStatus.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "support/PosTerminalFixture.h"
#include "terminal/ReaderStatus.h"

namespace {

constexpr const char* kHidPath = "hid:vid_ff00&pid_0001:/dev/hidraw4";

class HttpInterfaceTerminal : public testing_support::PosTerminalFixture {};

TEST_F(HttpInterfaceTerminal, GetPosIdReturnsTheIdAndClosesTheTerminal) {
  devices.AddReader(kReaderName);
  sim->SetIdentity({'4', "130", "00A1B2C3D4E5"});
  MakeTerminal();
  CString id;
  HttpInterface().GetPosID(id);
  EXPECT_EQ(id, "00A1B2C3D4E5");
  // GetPosID opens the terminal for itself and closes it again, yet the reader stays known, as
  // HasReader shows.
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  EXPECT_TRUE(HttpInterface().HasReader());
  EXPECT_EQ(backend->Calls().disconnects, 1);
}

TEST_F(HttpInterfaceTerminal, GetPosIdThrowsTheTerminalStatus) {
  struct Case {
    bool waitingForFirmware;
    const char* text;
    // The expected PosInitSuccess after the exception: a terminal waiting for firmware stays open
    // although its id could not be read.
    bool leftOpen;
  };
  const Case cases[] = {
      {false, "请插入Tarvo终端，如已插入请检查是否正确安装驱动！！！", false},
      {true, "其它未定义错误", true},  // 830003 has no text of its own
  };
  for (const Case& c : cases) {
    // Each case starts without devices and with a new terminal, so the first case cannot influence
    // the second.
    devices.RemoveAll();
    if (c.waitingForFirmware) UseTerminalWaitingForFirmware(false);
    MakeTerminal();
    // A preset value, so that a failing call that wrote to its argument would be noticed.
    CString id = "unchanged";
    try {
      HttpInterface().GetPosID(id);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const MyRunTimeError& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
    EXPECT_EQ(id, "unchanged");
    EXPECT_EQ(HttpInterface().PosInitSuccess(), c.leftOpen);
  }
}

TEST_F(HttpInterfaceTerminal, ConnectAndDisconnectFollowTheOpenFlag) {
  devices.AddReader(kReaderName);
  MakeTerminal();
  HttpInterface().DisConnectReader();  // nothing open: nothing to do
  EXPECT_EQ(backend->Calls().connectAttempts, 0);

  HttpInterface().ConnectReader();
  EXPECT_TRUE(HttpInterface().PosInitSuccess());
  EXPECT_TRUE(HttpInterface().PosInWork());
  EXPECT_TRUE(HttpInterface().ResOk());
  HttpInterface().ConnectReader();  // open already
  // Still one attempt: the second ConnectReader finds the terminal open and does not connect
  // again.
  EXPECT_EQ(backend->Calls().connectAttempts, 1);

  HttpInterface().DisConnectReader();
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  EXPECT_EQ(backend->Calls().disconnects, 1);
  // An ordinary close leaves the service running, unlike the close after a hang.
  EXPECT_EQ(service.CountOf("stop"), 0);
}

TEST_F(HttpInterfaceTerminal, ErrorCodeIsTheReaderStatus) {
  devices.AddReader(kReaderName);
  MakeTerminal();
  EXPECT_EQ(HttpInterface().GetErrCode(), 0);  // no reader device yet

  backend->FailConnects(platform::pcsc::kSharingViolation, 8);
  HttpInterface().ConnectReader();
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  // The PC/SC code for a sharing violation has its top bit set and would be negative as a signed
  // 32-bit number, so it is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(HttpInterface().GetErrCode()), 0x8010000Bu);
}

TEST_F(HttpInterfaceTerminal, HungTerminalIsReportedAndTheServiceRestarted) {
  devices.AddReader(kReaderName);
  PosTerminal& pos = MakeTerminal();
  HttpInterface().ConnectReader();
  // The next command gets no answer, so SendC7 ends in a timeout. That closes the terminal and
  // stops the service once, without any call to DisConnectReader.
  sim->HangNext();
  pos.SendC7();
  EXPECT_EQ(HttpInterface().GetErrCode(), kStatusTimeout);
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  EXPECT_EQ(service.CountOf("stop"), 1);
  HttpInterface().DisConnectReader();  // closed already: no second restart
  EXPECT_EQ(service.CountOf("stop"), 1);
  sim->ReleaseHangs();
}

TEST_F(HttpInterfaceTerminal, ListsTheTerminalsPresentAfresh) {
  MakeTerminal();
  // The old entry must vanish: GetPosVector replaces the content of the vector and does not append
  // to it.
  std::vector<std::string> readers{"stale"};
  HttpInterface().GetPosVector(readers);
  EXPECT_TRUE(readers.empty());
  EXPECT_EQ(HttpInterface().GetPosNum(), 0);

  devices.AddReader(kReaderName);
  devices.AddReader("Some Other Reader 00 00");
  devices.AddHid(kHidPath, 0xFF00, 0x0001, "TarvoREADER");
  // This device has the same product name but another vendor number, and it is missing from the
  // result, so the name alone does not make a terminal. In the list the HID path comes before the
  // reader name.
  devices.AddHid("hid:vid_1234&pid_0001:/dev/hidraw5", 0x1234, 0x0001, "TarvoREADER");
  HttpInterface().GetPosVector(readers);
  EXPECT_EQ(readers, (std::vector<std::string>{kHidPath, kReaderName}));
  EXPECT_EQ(HttpInterface().GetPosNum(), 2);
}

TEST_F(HttpInterfaceTerminal, ReaderCountsAsRemovedWhenTheCheckFindsItGone) {
  MakeTerminal();
  EXPECT_TRUE(HttpInterface().IsReaderRemove());  // no terminal was ever found

  devices.AddReader(kReaderName);
  HttpInterface().ConnectReader();
  EXPECT_FALSE(HttpInterface().IsReaderRemove());

  // A check that fails says nothing about the reader, so it must not count as removal. Each fault
  // is cleared before the next one is set, so that each is tested alone.
  devices.FailListing(static_cast<int32_t>(0x80100001u));
  EXPECT_FALSE(HttpInterface().IsReaderRemove());  // the check could not be made
  devices.FailListing(0);
  devices.SetContextAvailable(false);
  EXPECT_FALSE(HttpInterface().IsReaderRemove());
  devices.SetContextAvailable(true);
  devices.RemoveAll();
  EXPECT_TRUE(HttpInterface().IsReaderRemove());  // no reader at all
}

TEST_F(HttpInterfaceTerminal, FirmwareMembersPassTheResultsOn) {
  UseTerminalWaitingForFirmware(true);
  MakeTerminal();
  EXPECT_TRUE(HttpInterface().PosInUpdate());
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  // Update answers 1 when the firmware went through and -1 once the device has left the bus.
  EXPECT_EQ(HttpInterface().Update(), 1);
  EXPECT_TRUE(flash->ListBComplete());
  devices.RemoveAll();  // it restarts and leaves the bus
  EXPECT_EQ(HttpInterface().Update(), -1);

  devices.AddReader(kReaderName);
  // The new mode and identity have to be in place before ConnectReader opens the terminal; the one
  // with "110" is then reported as old.
  sim->SetUpdateMode(false);
  sim->SetIdentity({'4', "110", "000000000001"});
  HttpInterface().ConnectReader();
  EXPECT_TRUE(HttpInterface().IsOldVerPos());
  EXPECT_FALSE(HttpInterface().PosInUpdate());  // open: answered at once
}

TEST_F(HttpInterfaceTerminal, ServiceRestartStopsAndStartsTheService) {
  MakeTerminal();
  // No reader has been added here, so the restart works without a terminal.
  HttpInterface().ServiceRestart();
  EXPECT_EQ(service.CountOf("stop"), 1);
  EXPECT_EQ(service.CountOf("start"), 1);
}

}  // namespace
