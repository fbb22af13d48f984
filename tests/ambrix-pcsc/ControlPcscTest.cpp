// The control's terminal and card reads through pcsc-lite: a private pcscd,
// the simulated terminal as a vpcd virtual card (its pass-through answers
// carry its own header there), and a second PC/SC client standing for
// another program that shares the reader.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Ambrix/CityManager.h"
#include "Ambrix/CommCity.h"
#include "ControlCityCards.h"
#include "ControlPcscFixture.h"
#include "platform/pcsc/PcscStatus.h"

namespace {

using namespace std::chrono_literals;
using ambrix_test::Commands;
using ambrix_test::ControlPcsc;
using ambrix_test::kReader;

TEST_F(ControlPcsc, ConnectsInSharedModeWithoutReadingTheDataBlock) {
  sim_->SetIdentity({'4', "131", "0123456789AB"});
  Start();
  // Start() skips or fails only itself: GTEST_SKIP and ASSERT return from the helper, not from the
  // test, so the test must look and leave before it uses terminal_.
  if (IsSkipped() || HasFatalFailure()) return;

  // Another program holds the reader first; the control still gets in.
  auto other = OtherProgram();
  EXPECT_EQ(terminal_->GetPosStatus(), 0);
  EXPECT_TRUE(terminal_->IsOpen());
  EXPECT_EQ(terminal_->DevicePath(), kReader);
  EXPECT_EQ(terminal_->GetPosVer(), "131");
  EXPECT_EQ(ambrix::g_strPosid.Get(), "0123456789AB");
  // The header's last byte, 82, is the data length in hex: 130 bytes, so 260 hex digits of record
  // follow it. The whole list is compared, so an added read would fail it too.
  const std::string record = settings_.GetOr("AmbrixTerminalRecord", "");
  EXPECT_EQ(Sent(), (Commands{"FF00000014", "00A40000023F01", "00D68B0082" + record}));
  EXPECT_EQ(sim::ToHex(sim_->StoredRecord()), record);
  EXPECT_EQ(Select(*other), 0) << "both programs reach the terminal";
  terminal_->DisConnectReader();
  EXPECT_FALSE(terminal_->PosInitSuccess());
}

TEST_F(ControlPcsc, OtherProgramWaitsUntilTheCardOperationEnds) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(terminal_->GetPosStatus(), 0);
  auto other = OtherProgram();
  Sent();
  // The future must outlive the block: one from std::async waits in its destructor for its thread,
  // and if declared after the transaction it would be destroyed before it, while the thread may
  // still be waiting for that transaction to end.
  std::future<int32_t> otherCommand;
  {
    ambrix::CardTransaction operation(*terminal_);
    ASSERT_TRUE(operation.Began());
    std::promise<void> started;
    otherCommand = std::async(std::launch::async, [&other, &started] {
      started.set_value();
      const uint8_t identify[] = {0xFF, 0x00, 0x00, 0x00, 0x14};
      uint8_t reply[64];
      std::size_t length = 0;
      return other->Transmit(identify, sizeof identify, reply, sizeof reply, length);
    });
    // Shows that the thread runs, not that its Transmit has begun; the five commands below give it
    // time to try to get in between.
    started.get_future().wait();
    std::string reply;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(terminal_->SendCmd("00A40000023F01", reply));
  }
  ASSERT_EQ(otherCommand.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(otherCommand.get(), 0);
  // The other program's command reached the terminal only after all of the operation's.
  EXPECT_EQ(Sent(), (Commands{"00A40000023F01", "00A40000023F01", "00A40000023F01", "00A40000023F01",
                              "00A40000023F01", "FF00000014"}));
}

TEST_F(ControlPcsc, SignalsGoToEveryTypeAndTheDisplayOnlyToType4) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  const Commands signals = {"BCC7000000", "BFBB030000", "BFBB000000"};
  // Five display calls make these six commands. ShowAmount keeps the last six digits of 00001000
  // as the three bytes 001000; ShowBalance turns -0000500 into FF for the minus and the last four
  // digits, 0500.
  const Commands display = {"BFDE000000", "BFDF000000", "BFDF000000", "BFDE000000", "BFDC000003001000",
                            "BFDD000003FF0500"};
  for (const char type : {'1', '2', '4'}) {
    sim_->SetIdentity({type, "130", "000012345678"});
    terminal_->DisConnectReader();
    ASSERT_EQ(terminal_->GetPosStatus(), 0);
    ASSERT_EQ(terminal_->GetPosType(), std::string(1, type));
    Sent();
    terminal_->SendC7();
    terminal_->SignalFailure();
    terminal_->SignalSuccess();
    terminal_->ClearDisplay();
    terminal_->ClearBalance();
    terminal_->ClearAmount();
    terminal_->ShowAmount("00001000");
    terminal_->ShowBalance("-0000500");
    Commands expected = signals;
    // For types 1 and 2 the exact comparison also proves that the display calls sent nothing.
    if (type == '4') expected.insert(expected.end(), display.begin(), display.end());
    EXPECT_EQ(Sent(), expected) << "type " << type;
  }
}

TEST_F(ControlPcsc, HungTerminalIsOpenedAgainWithoutAServiceRestart) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_EQ(terminal_->GetPosStatus(), 0);
  // The next command gets no answer, so SendCmd gives up after the two-second exchange time-out
  // set in Start() and leaves FFFFEEEE as the reply.
  sim_->HangNext();
  std::string reply;
  EXPECT_FALSE(terminal_->SendCmd("BCC7000000", reply));
  EXPECT_EQ(reply, "FFFFEEEE");
  EXPECT_FALSE(terminal_->PosInitSuccess());
  sim_->ReleaseHangs();

  EXPECT_EQ(terminal_->GetPosStatus(), 0);
  EXPECT_TRUE(terminal_->IsOpen());
  EXPECT_EQ(service_.CountOf("stop"), 0);
  EXPECT_EQ(service_.CountOf("start"), 0);
}

TEST_F(ControlPcsc, TerminalWaitingForFirmwareIsNotOpenForThePage) {
  sim_->SetUpdateMode(true, sim::TerminalSim::UpdateLook::AtrMarker);
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  // PosInitSuccess() and IsOpen() part here: the first holds although the page cannot use the
  // terminal, and the state is told without sending one command.
  EXPECT_EQ(terminal_->GetPosStatus(), 830003);
  EXPECT_TRUE(terminal_->PosInitSuccess());
  EXPECT_FALSE(terminal_->IsOpen());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ControlPcsc, TfCardReaderIsNotATerminalOfTheControl) {
  Start("TFCardReader");
  if (IsSkipped() || HasFatalFailure()) return;
  // The simulated terminal sits in this reader as in the other tests and only the reader's name
  // differs, so the refusal rests on the name, before any command.
  EXPECT_EQ(terminal_->GetPosStatus(), 830001);
  EXPECT_FALSE(terminal_->HasReader());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ControlPcsc, CpuAndM1CityReads) {
  sim_->InsertCard(sim::MakeControlCpuCard("1574", keys_, 4321));
  Start();
  if (IsSkipped() || HasFatalFailure()) return;

  ambrix::CityManager manager;
  manager.SelectCity("1574");
  {
    ambrix::CardTransaction operation(*terminal_);
    ASSERT_EQ(manager.Current().DetectCard(), 0);
    Sent();
    ASSERT_EQ(manager.Current().GetCPUCardInfo(), 0);
  }
  // Card commands travel behind BCB60000 and a length byte: 07 for the seven bytes 00A40000023F00,
  // 05 for 00B0850000.
  EXPECT_EQ(Sent(), (Commands{"BCB600000700A40000023F00", "BCB600000500B0850000", "BCB600000700A40000023F01",
                              "BCB600000500B0950000", "BCB600000700A40000023F00", "BCB600000700A40000023F01",
                              "BCB6000005805C000204"}));
  EXPECT_EQ(manager.Current().m_CardNo, "3150000012345678");
  EXPECT_EQ(manager.Current().m_Blance, "00004321");

  sim_->InsertCard(sim::MakeControlM1Card("1123", keys_, sim::FromHex("0A1B2C3D")));
  manager.SelectCity("1123");
  {
    ambrix::CardTransaction operation(*terminal_);
    ASSERT_EQ(manager.Current().DetectCard(), 0);
    Sent();
    ASSERT_EQ(manager.Current().ReadM1Card(), 0);
  }
  const std::string key = "C563A36EC96F";  // the issuer's key of serial 0A1B2C3D
  const std::string mad = "A0A1A2A3A4A5";
  // The byte before the entries is their length, each entry being two bytes and a six-byte key: 18
  // hex is 24 for three of them, 28 hex is 40 for five.
  EXPECT_EQ(Sent(), (Commands{"BCD00000180004" + key + "0005" + key + "0006" + key,
                              "BCD0008B280000" + mad + "0001" + mad + "0004" + key + "0005" + key + "0006" + key}));
  // Five blocks of 16 bytes as hex, one for each entry of the second command.
  EXPECT_EQ(manager.Current().m_CardData.size(), 5u * 32);
}

}  // namespace
