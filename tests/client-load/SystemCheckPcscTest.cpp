// The system check on the real smart-card stack: a private pcscd that the
// check finds stopped and starts (or cannot start) through the service
// control, the simulated terminal as a vpcd card behind it, and the web site
// over http and https. vpcd always offers two slots of one name, so the
// cases with one terminal narrow the library's supported names to the first
// slot's full name.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "PcscdInstance.h"
#include "SimBackend.h"
#include "SimDeviceList.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "controls/GbkString.h"
#include "pages/CDlgCheck.h"
#include "platform/service/ServiceControl.h"
#include "platform/settings/OperatorSettings.h"
#include "sim/httpserver/SimTlsIdentity.h"
#include "sim/webserver/WebServerSim.h"
#include "support/QtWait.h"
#include "terminal/PosTerminal.h"

using namespace client_test;
using testing_support::WaitUntil;

namespace {

using namespace std::chrono_literals;

constexpr const char* kReader = "Tarvo THK20F07AC USB CCID";
constexpr const char* kVersion = "主程序版本：1.0.3.7 核心版本：1.0.2.5";
constexpr const char* kAllGood = "检测完成，可以正常交易";
constexpr const char* kSomeProblem = "检测完成，可能无法正常交易，请按提示操作";

// The private pcscd as the smart-card service: it runs while the world has
// it started; a start (when allowed) starts it on the test's main thread,
// whose life the daemon is bound to.
class PrivatePcscdService final : public platform::service::IServiceControl {
 public:
  using State = platform::service::ServiceState;
  explicit PrivatePcscdService(std::function<bool()> start) : start_(std::move(start)) {}

  bool Open() override {
    Note("open");
    return true;
  }
  int Query(State& state) override {
    Note("query");
    state = running.load() ? State::Running : State::Stopped;
    return 0;
  }
  bool Start() override {
    Note("start");
    if (!startable) return false;
    bool started = false;
    QMetaObject::invokeMethod(qApp, [&] { started = start_(); }, Qt::BlockingQueuedConnection);
    return started;
  }
  bool Stop() override {
    Note("stop");
    return false;
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::atomic<bool> running{false};
  std::atomic<bool> startable{true};

 private:
  void Note(const char* call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  std::function<bool()> start_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class SystemCheckPcscTest : public ClientAppTest {
 protected:
  void SetUp() override {
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    static const sim::SimTlsIdentity identity = sim::SimTlsIdentity::Make();
    site_.ServeHttps(identity);
    ASSERT_TRUE(identity.WriteCaFile(folder_ / "site-ca.pem"));
    SetOperatorValue("CheckHttpAddress", site_.Address() + "/");
    SetOperatorValue("CheckHttpsAddress", site_.HttpsAddress() + "/");
    SetOperatorValue("WebSiteCaFile", "site-ca.pem");
    app_->m_strVersion = kVersion;
    terminal_->SetIdentity({'4', "131", "0123456789AB"});
    platform::service::InstallServiceControl(&service_);
  }

  void TearDown() override {
    InstallPosTerminal(nullptr);
    pos_.reset();
    terminal_->Shutdown();
    StopPcscd();
    platform::service::InstallServiceControl(nullptr);
  }

  // The daemon with the terminal in its first slot; false (with a failure
  // or a skip) when it does not come up.
  bool StartPcscd() {
    pcscd_ = std::make_unique<sim::PcscdInstance>(kReader);
    std::string error;
    if (!pcscd_->Start(15s, error)) {
      if (error.find("namespace") != std::string::npos) {
        skipped_ = error;
        return false;
      }
      ADD_FAILURE() << error;
      return false;
    }
    vpcd_ = std::make_unique<sim::VpcdCard>(terminal_, pcscd_->Port(0));
    const bool up = vpcd_->Start(10s) && pcscd_->WaitForCard(std::string(kReader) + " 00 00", true, 10s);
    EXPECT_TRUE(up) << pcscd_->Log();
    service_.running = up;
    return up;
  }
  void StopPcscd() {
    service_.running = false;
    if (vpcd_) vpcd_->Stop();
    vpcd_.reset();
    pcscd_.reset();
  }

  // The library's terminal on the system's devices; `names` narrows the
  // supported names (empty: the library's own).
  void UseTerminal(std::vector<std::string> names = {}) {
    PosTerminalDevices devices;
    if (!names.empty()) devices.config.names = std::move(names);
    UseTerminal(std::move(devices));
  }
  void UseTerminal(PosTerminalDevices devices) {
    InstallPosTerminal(nullptr);
    pos_ = std::make_unique<PosTerminal>(std::move(devices), platform::OperatorSettings::Load(folder_ / "operator.xml"),
                                         folder_.Path());
    InstallPosTerminal(pos_.get());
  }
  void UseFirstSlotOnly() { UseTerminal({std::string(kReader) + " 00 00"}); }

  // Runs a check in automatic mode; the page after its verdict.
  std::unique_ptr<CDlgCheck> RunCheck() {
    auto page = std::make_unique<CDlgCheck>(true);
    page->show();
    EXPECT_TRUE(WaitUntil([&] { return !page->IsChecking(); }, "the check ends", 90s));
    return page;
  }
  static std::string Head(const CDlgCheck& page) {
    return page.OsLine() + "\r\n" + page.SystemTypeLine() + "  " + kVersion + "\r\n";
  }
  static std::string Slot(int slot) { return std::string("已插入设备:") + kReader + (slot == 0 ? " 00 00" : " 00 01"); }

  sim::WebServerSim site_;
  std::shared_ptr<sim::TerminalSim> terminal_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> vpcd_;
  std::unique_ptr<PosTerminal> pos_;
  PrivatePcscdService service_{[this] { return StartPcscd(); }};
  std::string skipped_;
};

#define START_PCSCD()                                \
  do {                                               \
    if (!StartPcscd()) {                             \
      if (!skipped_.empty()) GTEST_SKIP() << skipped_; \
      return;                                        \
    }                                                \
  } while (false)

TEST_F(SystemCheckPcscTest, OneReadyTerminalAndTheSiteGiveTheGoodVerdict) {
  START_PCSCD();
  UseFirstSlotOnly();
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + Slot(0) + "\r\n" + kAllGood + "\r\n");
  EXPECT_EQ(page->StatusText(), GbkToQString(kAllGood));
  SaveClientShot(*page, "system-check-ready");
  // The terminal was opened with its connect sequence and given back.
  ASSERT_FALSE(terminal_->Commands().empty());
  EXPECT_EQ(terminal_->Commands().front(), "FF00000014");
  EXPECT_FALSE(pos_->PosInitSuccess());
  EXPECT_EQ(site_.Requests().size(), 1u);
  EXPECT_EQ(site_.HttpsRequests().size(), 1u);
}

TEST_F(SystemCheckPcscTest, OneTerminalThatIsNotReadyIsNamedWithItsFault) {
  struct Case {
    const char* name;
    std::function<void(sim::TerminalSim&)> prepare;  // before the daemon starts
    std::string lines;
  };
  const Case cases[] = {
      {"old firmware", [](sim::TerminalSim& t) { t.SetIdentity({'4', "110", "0123456789AB"}); },
       "设备固件版本过低\r\n请在主界面点击查询，开始升级固件，大约需要1分钟\r\n"},
      {"waiting for firmware",
       [](sim::TerminalSim& t) { t.SetUpdateMode(true, sim::TerminalSim::UpdateLook::AtrMarker); },
       "固件版本升级未完成，请重新插入设备继续升级\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_ = std::make_shared<sim::TerminalSim>();
    terminal_->SetIdentity({'4', "131", "0123456789AB"});
    c.prepare(*terminal_);
    START_PCSCD();
    UseFirstSlotOnly();
    const auto page = RunCheck();
    EXPECT_EQ(page->LogText(), Head(*page) + Slot(0) + "\r\n" + c.lines + kSomeProblem + "\r\n");
    EXPECT_EQ(page->StatusText(), GbkToQString(kSomeProblem));
    EXPECT_FALSE(pos_->PosInitSuccess());
    if (std::string(c.name) == "old firmware") SaveClientShot(*page, "system-check-old-firmware");
    InstallPosTerminal(nullptr);
    pos_.reset();
    StopPcscd();
  }
}

TEST_F(SystemCheckPcscTest, TerminalHeldByAnotherProgramIsReportedWithTheServiceCode) {
  START_PCSCD();
  UseFirstSlotOnly();
  SCARDCONTEXT context = 0;
  ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  const std::string slot = std::string(kReader) + " 00 00";
  ASSERT_EQ(SCardConnect(context, slot.c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                         &protocol),
            SCARD_S_SUCCESS);
  const auto page = RunCheck();
  SCardDisconnect(card, SCARD_LEAVE_CARD);
  SCardReleaseContext(context);
  EXPECT_EQ(page->LogText(), Head(*page) + Slot(0) + "\r\n" +
                                 "设备可能被其它程序占用,错误码8010000B,请关闭其它程序重试\r\n" + kSomeProblem + "\r\n");
}

TEST_F(SystemCheckPcscTest, TwoTerminalsAreNamedAndNoneIsOpened) {
  START_PCSCD();
  UseTerminal();
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + Slot(0) + "\r\n" + Slot(1) + "\r\n连接多个设备，请拔出其它设备\r\n" +
                                 kSomeProblem + "\r\n");
  EXPECT_TRUE(terminal_->Commands().empty());
  SaveClientShot(*page, "system-check-two-terminals");
}

TEST_F(SystemCheckPcscTest, NoSupportedTerminalAsksForOne) {
  START_PCSCD();
  UseTerminal({"No Such Terminal"});
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + "请插入设备，重新检测\r\n" + kSomeProblem + "\r\n");
}

TEST_F(SystemCheckPcscTest, StoppedServiceIsStartedAndTheCheckGoesOn) {
  // The daemon runs once, so that pcsc-lite takes its socket, then stops.
  START_PCSCD();
  StopPcscd();
  UseFirstSlotOnly();
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + Slot(0) + "\r\n" + kAllGood + "\r\n");
  // The check's own calls; the library asks again when it opens the terminal.
  const std::vector<std::string> calls = service_.Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"open", "query", "start", "query"}));
}

TEST_F(SystemCheckPcscTest, StoppedServiceThatCannotStartSkipsTheTerminal) {
  START_PCSCD();
  StopPcscd();
  service_.startable = false;
  UseFirstSlotOnly();
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + "智能卡服务未启动，请手动启动Smart Card服务\r\n请插入设备，重新检测\r\n" +
                                 kSomeProblem + "\r\n");
  EXPECT_EQ(service_.Calls(), (std::vector<std::string>{"open", "query", "start"}));
  SaveClientShot(*page, "system-check-service-stopped");
}

// A terminal found while the library gets no PC/SC context: only a HID
// terminal can be, and only the in-process devices can make the case.
TEST_F(SystemCheckPcscTest, TerminalWithoutAContextIsReportedAsAServiceFault) {
  START_PCSCD();
  sim::SimDeviceList devices;
  devices.AddHid("hid:vid_ff00&pid_0001:/dev/hidraw4", 0xFF00, 0x0001, "TarvoREADER");
  devices.SetContextAvailable(false);
  PosTerminalDevices setup;
  setup.backend = std::make_shared<sim::SimBackend>(terminal_);
  setup.enumerator = &devices;
  UseTerminal(std::move(setup));
  const auto page = RunCheck();
  EXPECT_EQ(page->LogText(), Head(*page) + "已插入设备:hid:vid_ff00&pid_0001:/dev/hidraw4\r\n" +
                                 "智能卡服务异常,错误码0,请联系客服\r\n" + kSomeProblem + "\r\n");
  InstallPosTerminal(nullptr);
  pos_.reset();
}

}  // namespace
