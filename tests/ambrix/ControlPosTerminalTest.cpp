// The control's terminal wrapper on the in-process simulated terminal.
#include <functional>

#include "ControlTerminalFixture.h"
#include "platform/pcsc/PcscStatus.h"

namespace {

using ambrix_test::ControlTerminalFixture;
using Commands = std::vector<std::string>;

// Drives the terminal wrapper against a simulated reader and checks both ends: the status codes
// and flags a caller sees, and the commands, connections and transactions the simulated side
// recorded. Each test calls MakeTerminal, which installs a fresh wrapper over the fixture's shared
// backend and device list. The wrapper connects on demand, so GetPosStatus serves both as the
// query and as the step that opens the reader. Sent empties the command log as it reads it, so a
// comparison covers just the traffic since the previous call.
class ControlPosTerminalTest : public ControlTerminalFixture {};

TEST_F(ControlPosTerminalTest, ConnectIdentifiesTheTerminalAndReadsNoDataBlock) {
  sim->SetIdentity({'1', "131", "A1B2C3D4E5F6"});
  ambrix::PosTerminal& pos = MakeTerminal();

  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_TRUE(pos.IsOpen());
  EXPECT_EQ(pos.DevicePath(), kReaderName);
  EXPECT_TRUE(backend->LastShared()) << "the reader is opened in shared mode";
  // 260 hex digits are 130 bytes, which is 0x82, the length byte at the end of 00D68B0082 below. A
  // sample record of another size would make the expected command wrong, so the test stops here.
  ASSERT_EQ(SampleRecord().size(), 260u);
  // The whole list is compared, so an extra, missing or reordered command fails. Reading it also
  // clears the log for the check after the second ConnectReader.
  EXPECT_EQ(Sent(), (Commands{"FF00000014", "00A40000023F01", "00D68B0082" + SampleRecord()}));
  EXPECT_EQ(sim::ToHex(sim->StoredRecord()), SampleRecord());
  EXPECT_EQ(pos.GetPosType(), "1");
  EXPECT_EQ(pos.GetPosVer(), "131");
  EXPECT_EQ(ambrix::g_strPosid.Get(), "A1B2C3D4E5F6");

  // Open already: nothing more goes to the terminal.
  pos.ConnectReader();
  EXPECT_EQ(pos.GetPosStatus(), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ControlPosTerminalTest, ElevenNamesAndOnlyTheChunkedHidTerminal) {
  // The unsupported rows mark the edges of the match: TFCardReader is refused with or without a
  // vendor in front, and the lower-case tarvoreader shows that case counts. "Vendor TarvoREADER"
  // shows that a supported name may stand behind other text.
  const struct {
    std::string name;
    bool supported;
  } readers[] = {
      {"TMC Inc. THM6010 Dual Interface 00 00", true}, {"TMC THK20F07AC USB CCID 00 00", true},
      {"Tarvo THK20F07AC USB CCID 00 00", true},       {"FMSH TarvoECARD 00 00", true},
      {"HUATENG HT USBKEY 00 00", true},               {"FMSH FM15160 00 00", true},
      {"TarvoCardReaderC 00 00", true},                {"HIDDemo 00 00", true},
      {"TarvoECARD 00 00", true},                      {"THTarvoHIDReaderC 00 00", true},
      {"Vendor TarvoREADER 00 00", true},              {"TFCardReader 00 00", false},
      {"Vendor TFCardReader Plus 00 00", false},       {"tarvoreader 00 00", false},
  };
  ambrix::PosTerminal& pos = MakeTerminal();
  for (const auto& reader : readers) {
    // The fixture's constructor already added a supported reader. Without this it would be found
    // in the rows that expect an empty name.
    devices.RemoveAll();
    devices.AddReader(reader.name);
    EXPECT_EQ(pos.FindPosReader(), reader.supported ? reader.name : "") << reader.name;
    EXPECT_EQ(pos.HasReader(), reader.supported) << reader.name;
  }
  const struct {
    uint16_t vendor;
    uint16_t product;
    bool supported;
  } hid[] = {{0xFF00, 0x0001, true}, {0x0483, 0xB110, false}, {0xFF00, 0x0002, false}};
  // All three devices carry a name that is supported for a smart-card reader, so the name cannot
  // decide here. Vendor and product must both fit: 0xFF00 with 0x0002 is refused. A match returns
  // the device path, not the name.
  for (const auto& device : hid) {
    devices.RemoveAll();
    devices.AddHid("hid:terminal", device.vendor, device.product, "TarvoREADER");
    EXPECT_EQ(pos.FindPosReader(), device.supported ? "hid:terminal" : "")
        << std::hex << device.vendor << ':' << device.product;
  }
}

// The context that shows the service at work answers the context question
// too: neither the manager nor a second context is asked for.
TEST_F(ControlPosTerminalTest, AServiceThatAnswersNeedsNoManagerAndNoSecondContext) {
  struct Case {
    bool answers;
    int contextChecks;
    int managerCalls;
  };
  const Case cases[] = {{true, 0, 0}, {false, 1, 3}};  // open, query, query
  for (const Case& c : cases) {
    service.answers = c.answers;
    devices.RemoveAll();
    ambrix::PosTerminal& pos = MakeTerminal();
    // The device list and the service outlive both cases, so their counters are compared as
    // differences from this point.
    const int checksBefore = devices.ContextChecks();
    const std::size_t callsBefore = service.Calls().size();
    EXPECT_EQ(pos.GetPosStatus(), 830001) << c.answers;
    EXPECT_EQ(devices.ContextChecks() - checksBefore, c.contextChecks) << c.answers;
    EXPECT_EQ(service.Calls().size() - callsBefore, static_cast<std::size_t>(c.managerCalls)) << c.answers;
  }
}

TEST_F(ControlPosTerminalTest, BusyReplyIsResentOnce) {
  ambrix::PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  std::string reply;
  sim->QueueReply(sim::FromHex("BC11"));
  EXPECT_TRUE(pos.SendCmd("00A40000023F01", reply));
  EXPECT_EQ(reply, "9000");
  // The first queued reply answers the command and the second answers its resend. No third attempt
  // follows, and the reply text holds the final status in front of the busy one: 6A82, then BC11.
  sim->QueueReply(sim::FromHex("BC11"));
  sim->QueueReply(sim::FromHex("6A82"));
  EXPECT_FALSE(pos.SendCmd("00A40000023F01", reply));
  EXPECT_EQ(reply, "6A82BC11");
  EXPECT_TRUE(pos.IsOpen());
}

TEST_F(ControlPosTerminalTest, HangClosesTheTerminalWithoutAServiceRestart) {
  ambrix::PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  sim->HangNext();
  std::string reply;
  EXPECT_FALSE(pos.SendCmd("BCC7000000", reply));
  EXPECT_EQ(reply, "FFFFEEEE");
  EXPECT_FALSE(pos.PosInitSuccess());
  EXPECT_FALSE(pos.IsOpen());

  // The next call connects again; the service was never stopped or started.
  EXPECT_EQ(pos.GetPosStatus(), 0);
  // One connection from the first GetPosStatus and one from the call after the hang.
  EXPECT_EQ(backend->Calls().connections, 2);
  EXPECT_EQ(service.CountOf("stop"), 0);
  EXPECT_EQ(service.CountOf("start"), 0);
}

TEST_F(ControlPosTerminalTest, CardOperationHoldsTheReaderAgainstOtherPrograms) {
  ambrix::PosTerminal& pos = MakeTerminal();
  ASSERT_EQ(pos.GetPosStatus(), 0);
  EXPECT_FALSE(backend->InTransaction()) << "no transaction outside a card operation";
  // A second connection on the same backend plays the other program. It can connect in shared mode
  // while the wrapper has the reader open; what the transaction blocks is its transmit.
  auto other = backend->CreatePcscConnection();
  ASSERT_EQ(other->EstablishContext(), 0);
  ASSERT_EQ(other->Connect(kReaderName, true), 0);
  const uint8_t select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x01};
  uint8_t reply[16];
  std::size_t length = 0;
  const auto otherSends = [&] { return other->Transmit(select, sizeof select, reply, sizeof reply, length); };

  std::string answer;
  {
    ambrix::CardTransaction operation(pos);
    ASSERT_TRUE(operation.Began());
    EXPECT_TRUE(backend->InTransaction());
    EXPECT_EQ(otherSends(), platform::pcsc::kSharingViolation);
    EXPECT_TRUE(pos.SendCmd("00A40000023F01", answer));
  }
  EXPECT_FALSE(backend->InTransaction());
  EXPECT_EQ(otherSends(), 0);
  EXPECT_EQ(backend->Calls().transactionEnds, 1);
}

TEST_F(ControlPosTerminalTest, OperationBegunBeforeTheConnectHoldsItsCommandsToo) {
  ambrix::PosTerminal& pos = MakeTerminal();
  {
    ambrix::CardTransaction operation(pos);
    // The operation counts as begun although no reader is open yet. The wrapper has to remember it
    // and start the real transaction when GetPosStatus connects.
    ASSERT_TRUE(operation.Began());
    EXPECT_FALSE(backend->InTransaction());
    ASSERT_EQ(pos.GetPosStatus(), 0);  // connects inside the operation
    EXPECT_TRUE(backend->InTransaction());
    EXPECT_EQ(backend->Calls().transactions, 1);

    // A transport failure closes the terminal, and with it the transaction.
    backend->FailTransmits(platform::pcsc::kDeviceNotConnected, 1);
    std::string reply;
    EXPECT_FALSE(pos.SendCmd("BCC7000000", reply));
    EXPECT_FALSE(backend->InTransaction());
  }
  // The destructor of the operation runs after the terminal has closed, so it must not end a
  // transaction that is already gone. It must still clear the pending operation, or the next
  // connect would begin a new one.
  EXPECT_EQ(backend->Calls().transactionEnds, 0);  // nothing left to end
  ASSERT_EQ(pos.GetPosStatus(), 0);
  EXPECT_FALSE(backend->InTransaction()) << "a connect outside an operation begins none";
}

}  // namespace
