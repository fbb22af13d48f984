/*
 * Tests exports of HttpInterface that work on the card layer's shared state, such as
 * g_CurrentCity, g_SocketComm and the stored record files. The fixture points the server globals
 * at a simulated front-end and loads the card layer with LibraryInit; the tests then call exports
 * on temporary HttpInterface objects and check the globals, the terminal commands or the requests
 * received. Tests that unload the layer themselves load it again, so that the fixture's
 * LibraryExit finds it loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "FrontEndSim.h"
#include "city/CityLibrary.h"
#include "city/CityQingDao.h"
#include "city/CityShenZhen.h"
#include "city/CommCity.h"
#include "city/DiagnosticRecords.h"
#include "city/ResultRecord.h"
#include "city/SocketComm.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "support/PosTerminalFixture.h"
#include "terminal/RecordCipher.h"

namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

// The terminal layer on the in-process simulated terminal, the simulated
// front-end, and the card layer loaded in the test's folder.
class CardExportsTest : public testing_support::PosTerminalFixture {
 protected:
  CardExportsTest()
      : settings_(platform::OperatorSettings::Load(folder / "operator.xml")), frontEnd_(settings_) {}

  void SetUp() override {
    // The front-end has to listen first, because its port is copied into g_wSvrPort below.
    ASSERT_TRUE(frontEnd_.Start());
    LoadProtocolSettings(settings_);
    LoadRecordCipherSettings(settings_);
    g_strSvrIP = "127.0.0.1";
    g_wSvrPort = frontEnd_.Port();
    LibraryInit();
  }

  void TearDown() override {
    // The card layer is unloaded while the front-end and the terminal it works with still exist.
    LibraryExit();
    frontEnd_.Stop();
    PosTerminalFixture::TearDown();
  }

  // The class name in front tells a MyRunTimeError from a normal return; other exceptions pass
  // through and fail the test.
  static std::string Outcome(const std::function<void()>& call) {
    try {
      call();
      return "returned";
    } catch (const MyRunTimeError& error) {
      return std::string("MyRunTimeError:") + error.what();
    }
  }

  // A frame the front-end can cut but refuses; any answer counts as delivery.
  static std::string StoredRecord(const std::string& messageNo) { return messageNo + std::string(17, '0') + "0004ABCD"; }

  // Declared before frontEnd_, whose constructor takes it, since members are built in declaration
  // order.
  platform::OperatorSettings settings_;
  frontend_sim::FrontEndSim frontEnd_;
};

TEST_F(CardExportsTest, ChangeCityPicksTheCityObjectAndResetsTheReplyWait) {
  struct Case {
    const char* name;
    const std::type_info& type;
    const char* cityno;
  };
  const Case cases[] = {
      {"青岛", typeid(CityQingDao), "1532"},
      {"深圳", typeid(CityShenZhen), "1755"},
      {"青岛市", typeid(CommCity), ""},  // compared whole, nothing trimmed
      {"", typeid(CommCity), ""},
  };
  for (const Case& c : cases) {
    // A value other than 20 is set first, so the last check proves that ChangeCity wrote the wait.
    g_SocketComm.m_nTimeOut = 5;
    HttpInterface().ChangeCity(c.name);
    ASSERT_TRUE(g_CurrentCity);
    EXPECT_EQ(typeid(*g_CurrentCity), c.type) << c.name;
    EXPECT_EQ(g_CurrentCity->m_Cityno, c.cityno);
    EXPECT_EQ(g_SocketComm.m_nTimeOut.load(), 20);
  }
}

TEST_F(CardExportsTest, GetResultIsTheBalanceAfterInYuan) {
  const std::pair<const char*, double> cases[] = {
      {"00006000", 60.0}, {"00000001", 0.01}, {"10000000", 100000.0}, {"00000000", 0.0}, {"", 0.0}};
  // The text counts hundredths of a yuan, so "00006000" is 6000 / 100 = 60.0, and an empty text
  // gives 0.
  for (const auto& [after, yuan] : cases) {
    g_CurrentCity->m_afterBlance = after;
    EXPECT_DOUBLE_EQ(HttpInterface().GetResult(), yuan) << after;
  }
}

TEST_F(CardExportsTest, CardExportsAfterTheUnloadFailWithoutTouchingAnything) {
  HttpInterface().GetResult();  // the library is loaded from the first export on
  LibraryExit();
  const std::string unknown = "MyRunTimeError:其它未定义错误";
  EXPECT_EQ(Outcome([] { HttpInterface().GetResult(); }), unknown);
  EXPECT_EQ(Outcome([] {
              CString url;
              HttpInterface().Jump2Bank(url);
            }),
            unknown);
  EXPECT_EQ(Outcome([] {
              CString text;
              HttpInterface().queryBillStates(text);
            }),
            unknown);
  LibraryInit();
}

TEST_F(CardExportsTest, DisConnectServerClosesTheConnectionSignalsFailureAndReleasesTheTerminal) {
  devices.AddReader(kReaderName);
  MakeTerminal();
  HttpInterface().ConnectReader();
  ASSERT_TRUE(HttpInterface().PosInitSuccess());
  {
    // The lock is held for the connect alone and is released before DisConnectServer runs.
    std::lock_guard lock(g_csSocket);
    ASSERT_EQ(ConnectServer(g_strSvrIP.Get(), g_wSvrPort.load()), 0);
  }
  // Drops the commands sent while connecting, so that the comparison sees those of the disconnect
  // alone.
  sim->ClearCommands();

  HttpInterface().DisConnectServer();
  EXPECT_FALSE(g_SocketComm.m_socket.IsOpen());
  EXPECT_EQ(sim->Commands(), (Commands{"BCC7000000", "BFBB030000"}));
  EXPECT_FALSE(HttpInterface().PosInitSuccess());
  EXPECT_EQ(backend->Calls().disconnects, 1);

  // Nothing open any more: nothing is sent, nothing fails.
  sim->ClearCommands();
  EXPECT_EQ(Outcome([] { HttpInterface().DisConnectServer(); }), "returned");
  EXPECT_EQ(sim->Commands(), Commands{});
  EXPECT_EQ(backend->Calls().disconnects, 1);
}

TEST_F(CardExportsTest, SetTypeStartsTheResendAndTheUploadThreadWhateverItsArgument) {
  for (const int type : {0, 7}) {
    // Each round starts with no requests and one record in each store: 1311 in RESULT, 1315 under
    // log.
    frontEnd_.ClearRequests();
    SaveResultFile(StoredRecord("1311"));
    WriteLogRecord(StoredRecord("1315"));
    HttpInterface().SetType(type);
    ASSERT_TRUE(frontEnd_.WaitForRequests(2, 20s)) << type;
    std::vector<std::string> received;
    for (const auto& request : frontEnd_.Requests()) received.push_back(request.raw);
    std::sort(received.begin(), received.end());  // the two threads race for the connection
    EXPECT_EQ(received, (std::vector<std::string>{StoredRecord("1311"), StoredRecord("1315")})) << type;
    // Each record goes once its answer has come.
    std::error_code ec;
    // A request can be counted before its sender has handled the answer, so the files may still be
    // there now. Running out of time is reported by the two expectations after the loop.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((std::filesystem::exists(folder / "RESULT") || !std::filesystem::is_empty(folder / "log", ec)) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(LoadResultFile(), "") << type;
    EXPECT_TRUE(std::filesystem::is_empty(folder / "log", ec)) << type;
    // Reloading gives the next round a freshly loaded card layer.
    LibraryExit();
    LibraryInit();
  }
}

}  // namespace
