// A registration as the user makes it: from the login dialog, the terminal id
// read from the simulated terminal (a vpcd card behind a private pcscd), an
// SMS code from the simulated application server with its 60-second wait,
// the account registered there, and then a login with it. And a terminal
// that waits for its firmware plugged in while these dialogs or the main
// window are open.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CDlgLogin.h"
#include "CDlgReg.h"
#include "CTarvoClientDlg.h"
#include "ClientAppFixture.h"
#include "MsgDialog.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "controls/CAdvComb.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "controls/SkinDialog.h"
#include "platform/service/ServiceControl.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "sim/appserver/SimAccountFile.h"
#include "sim/appserver/SimDemoRun.h"
#include "sim/journal/SimLoadJournal.h"
#include "support/FakeServiceControl.h"
#include "support/UeventSource.h"
#include "terminal/PosTerminal.h"

using namespace client_test;
using namespace std::chrono_literals;

namespace {

using R = CDlgReg;

constexpr const char* kTerminalId = "0A1B2C3D4E5F";
constexpr const char* kMobile = "13900139000";

class RegistrationFlow : public ClientAppTest {
 protected:
  void SetUp() override {
    if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    service_.state = testing_support::FakeServiceControl::State::Running;
    platform::service::InstallServiceControl(&service_);

    appServer_ = std::make_unique<sim::AppServerSim>(settings_);
    accounts_ = std::make_unique<sim::AccountServiceSim>(*appServer_);
    accounts_->SetSmsCode("000007", "k7m2p9");
    accounts_->SetSmsSink([this](const std::string& mobile, const std::string& code) {
      std::lock_guard lock(smsMutex_);
      sms_.emplace_back(mobile, code);
    });
    Arrange();
    SetOperatorValue("AppServerHost", "127.0.0.1");
    SetOperatorValue("AppServerPort", std::to_string(appServer_->Port()));

    const std::string reader = "Tarvo THK20F07AC USB CCID";
    terminal_->SetIdentity({'4', "131", terminalId_});
    pcscd_ = std::make_unique<sim::PcscdInstance>(reader);
    std::string error;
    if (!pcscd_->Start(15s, error)) {
      if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
      FAIL() << error;
    }
    vpcd_ = std::make_unique<sim::VpcdCard>(terminal_, pcscd_->Port(0));
    ASSERT_TRUE(vpcd_->Start(10s));
    ASSERT_TRUE(pcscd_->WaitForCard(reader + " 00 00", true, 10s)) << pcscd_->Log();
  }

  void TearDown() override {
    terminal_->Shutdown();
    if (vpcd_) vpcd_->Stop();
    pcscd_.reset();
    platform::service::InstallServiceControl(nullptr);
  }

  static QWidget* Item(QWidget* dialog, int id) { return GetDlgItem(dialog, id); }
  static QLineEdit* Edit(QWidget* dialog, int id) { return static_cast<QLineEdit*>(Item(dialog, id)); }
  static void Click(QWidget* dialog, int id) {
    QTest::mouseClick(static_cast<QAbstractButton*>(Item(dialog, id)), Qt::LeftButton);
  }
  static void Type(QWidget* dialog, int id, const char* gbk) {
    QLineEdit* edit = Edit(dialog, id);
    edit->setFocus();
    edit->clear();
    const QString text = GbkToQString(gbk);
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }
  // A wait dialog that shows a failure: its text, and it is closed.
  static bool ClosedFailure(QString* text) {
    auto* wait = ActiveModal<MsgDialog>();
    QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
    if (!close || !close->isVisible()) return false;
    *text = wait->LineText(1);
    QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
    return true;
  }
  // Steps on the registration dialog up to a form that passes every check:
  // the terminal id read, the SMS code requested and its wait run out on the
  // test clock, the other fields typed.
  void FillRegistration(Driver& driver, R** reg) {
    driver
        .Then([reg] {
          *reg = ActiveModal<R>();
          if (*reg == nullptr) return false;
          Click(*reg, R::IDC_GET_POSID);
          return true;
        })
        .Then([this, reg] {
          QString failure;
          if (ClosedFailure(&failure)) {
            ADD_FAILURE() << "the terminal id was not read: " << failure.toStdString();
            return true;
          }
          return Edit(*reg, R::IDC_POSID)->text() == QString::fromStdString(terminalId_);
        })
        .Then([reg] {
          Type(*reg, R::IDC_MOBILE, kMobile);
          Click(*reg, R::IDC_GET_SMS);
          return true;
        })
        .Then([this, reg] {
          QString failure;
          if (ClosedFailure(&failure)) {
            ADD_FAILURE() << "no SMS code: " << failure.toStdString();
            return true;
          }
          if (!(*reg)->CountdownLabel().isVisible()) return false;
          EXPECT_EQ((*reg)->CountdownLabel().text(), GbkToQString("60秒后再获取"));
          EXPECT_EQ((*reg)->SerialLabel().text(), GbkToQString("序号：") + QString::fromStdString(serial_));
          EXPECT_FALSE(Item(*reg, R::IDC_GET_SMS)->isVisible());
          SaveClientShot(**reg, "registration-terminal-and-code");
          for (int second = 1; second <= 60; ++second) (*reg)->OnTimer(R::IDT_COUNTDOWN);
          EXPECT_TRUE(Item(*reg, R::IDC_GET_SMS)->isVisible()) << "the button is back after 60 s";
          EXPECT_FALSE((*reg)->CountdownLabel().isVisible());
          Type(*reg, R::IDC_EMAIL, "shop_03@tarvo.example");
          Type(*reg, R::IDC_USERNAME, "赵六便利店");
          Type(*reg, R::IDC_PASSWORD, "reg-pass-3");
          Type(*reg, R::IDC_PASSWORD2, "reg-pass-3");
          Type(*reg, R::IDC_SMS_CODE, SmsCodeShown().c_str());
          Type(*reg, R::IDC_ADDRESS, "渝中区 解放碑 8号");
          Type(*reg, R::IDC_POSTCODE, "400010");
          auto* city = static_cast<CAdvComb*>(Item(*reg, R::IDC_CITY));
          city->setCurrentIndex(city->findText(GbkToQString("重庆")));
          return true;
        });
  }

  // From the login dialog: the registration opened, filled and sent, then a
  // login with the new account; `loginHidden` tells whether the login dialog
  // hid while the registration was open.
  void RegisterAndLogIn(CDlgLogin& login, bool* loginHidden) {
    R* reg = nullptr;
    Driver driver(90000);
    driver.Then([&] { return login.isVisible(); }).Then([&] {
      Click(&login, CDlgLogin::IDC_REGISTER);
      return true;
    });
    FillRegistration(driver, &reg);
    driver
        .Then([&] {
          *loginHidden = !login.isVisible();
          Click(reg, R::IDC_REGISTER);
          return true;
        })
        .Then([&] {
          QString failure;
          if (ClosedFailure(&failure)) {
            ADD_FAILURE() << "the registration failed: " << failure.toStdString();
            return true;
          }
          return QApplication::activeModalWidget() == &login && login.isVisible();
        })
        .Then([&] {
          Type(&login, CDlgLogin::IDC_LOGIN_NAME, kMobile);
          Type(&login, CDlgLogin::IDC_PASSWORD, "reg-pass-3");
          Click(&login, CDlgLogin::IDC_LOGIN);
          return true;
        });
    driver.Start();
    EXPECT_EQ(login.DoModal(), IDOK);
    ASSERT_TRUE(driver.Finished());
  }

  // The accounts the server knows besides those a test adds.
  virtual void Arrange() {}
  // The code of the last SMS, as the gateway showed it.
  std::string SmsCodeShown() {
    std::lock_guard lock(smsMutex_);
    return sms_.empty() ? std::string() : sms_.back().second;
  }

  std::string terminalId_ = kTerminalId;
  std::string serial_ = "000007";
  std::mutex smsMutex_;
  std::vector<std::pair<std::string, std::string>> sms_;  // mobile, code
  platform::OperatorSettings settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
  std::unique_ptr<sim::AppServerSim> appServer_;
  std::unique_ptr<sim::AccountServiceSim> accounts_;
  std::shared_ptr<sim::TerminalSim> terminal_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> vpcd_;
  testing_support::FakeServiceControl service_;
};

TEST_F(RegistrationFlow, RegistersFromTheLoginDialogAndTheNewAccountLogsIn) {
  CDlgLogin login;
  bool loginHidden = false;
  ASSERT_NO_FATAL_FAILURE(RegisterAndLogIn(login, &loginHidden));
  EXPECT_TRUE(loginHidden) << "the login dialog hides while the registration is open";
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("注册成功")});
  EXPECT_FALSE(ThePosTerminal().PosInitSuccess()) << "reading the id leaves no terminal open";

  const auto registrations = accounts_->Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].posid, kTerminalId);
  EXPECT_EQ(registrations[0].mobiltel, kMobile);
  EXPECT_EQ(registrations[0].cityno, "400000-1123");
  EXPECT_EQ(registrations[0].username, "赵六便利店");
  EXPECT_EQ(registrations[0].address, "渝中区 解放碑 8号");
  EXPECT_TRUE(appServer_->Problems().empty());
  EXPECT_EQ(app_->m_LoginResponse.posid, kTerminalId);
  EXPECT_EQ(app_->m_LoginResponse.username, "赵六便利店");
  EXPECT_EQ(app_->m_LoginResponse.mobiltel, kMobile);
}

TEST_F(RegistrationFlow, TerminalBoundToAnotherAccountIsRefusedWithTheServerText) {
  accounts_->AddAccount({"shop01", "secret-1", "U0001", "张三", kTerminalId, "N0001", "a@b.cn", "13800138000",
                         "023-1", "解放碑 1号", "400000", "4000", "1123"});
  R dialog;
  R* reg = nullptr;
  QString refused;
  Driver driver(90000);
  FillRegistration(driver, &reg);
  driver
      .Then([&] {
        Click(reg, R::IDC_REGISTER);
        return true;
      })
      .Then([&] { return ClosedFailure(&refused); })
      .Then([&] {
        if (QApplication::activeModalWidget() != reg) return false;
        EXPECT_EQ(Edit(reg, R::IDC_POSID)->text(), QString::fromLatin1(kTerminalId)) << "the inputs stay";
        Click(reg, R::IDC_BACK);
        return true;
      });
  driver.Start();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_TRUE(driver.Finished());
  EXPECT_EQ(refused, GbkToQString("Pos已被注册"));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(accounts_->Registrations().empty());
}

// The demo's arrangement: its only terminal is the demo account's, the SMS
// code is the one the gateway showed, and the new account logs in.
class DemoRegistrationFlow : public RegistrationFlow {
 protected:
  DemoRegistrationFlow() {
    terminalId_ = kDemoTerminal;
    serial_ = "000001";
  }
  void Arrange() override {
    accounts_->SetSmsCode("000001", "123456");
    sim::ArrangeSimDemo(*accounts_,
                        sim::LoadSimAccounts(std::string(TARVO_SOURCE_DIR) + "/sim/appserver/demo-accounts.xml"),
                        sim::SimLocalTime14().substr(0, 8));
  }
  static constexpr const char* kDemoTerminal = "000000000001";
};

TEST_F(DemoRegistrationFlow, NewAccountRegistersOnTheDemoTerminalAndLogsIn) {
  CDlgLogin login;
  bool loginHidden = false;
  ASSERT_NO_FATAL_FAILURE(RegisterAndLogIn(login, &loginHidden));
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("注册成功")});
  {
    std::lock_guard lock(smsMutex_);
    EXPECT_EQ(sms_, (std::vector<std::pair<std::string, std::string>>{{kMobile, "123456"}}));
  }
  EXPECT_EQ(app_->m_LoginResponse.posid, kDemoTerminal);
  EXPECT_EQ(app_->m_LoginResponse.mobiltel, kMobile);
  EXPECT_TRUE(appServer_->Problems().empty());
  tagLoginResponse demo;
  HttpInterface().Login("demo@tarvo.example", "demo-pass-1", demo);
  EXPECT_EQ(demo.posid, "") << "the demo account still logs in, without the terminal";
}

}  // namespace

namespace {

// The terminal behind pcscd waits for its firmware, and is plugged in while
// a window is open: udev's event for the new USB device reaches the window
// through the listener it opened, inside the plug's namespace.
class FirmwareWaitingTerminal : public RegistrationFlow {
 protected:
  FirmwareWaitingTerminal() { terminal_->SetUpdateMode(true, sim::TerminalSim::UpdateLook::AtrMarker); }
  void SetUp() override {
    if (!plug_.Error().empty()) GTEST_SKIP() << plug_.Error();
    RegistrationFlow::SetUp();
  }
  void TearDown() override {
    // A failed upgrade leaves the library's terminal open, and the library
    // is the process's: the next test meets a terminal of its own.
    ThePosTerminal().ClosePos();
    RegistrationFlow::TearDown();
  }

  // Opens `window` (its listener opens with it), plugs the terminal in once
  // the window shows, and closes it with its button `closeId` when it is on
  // top again; returns what the window's DoModal returned. The folder's
  // settings name no firmware images: the upgrade fails before any command,
  // which the wait dialog reports; the texts it showed go to `shown`.
  int PlugInWhileOpen(SkinDialog& window, int closeId, std::vector<QString>* shown) {
    plug_.Within([&] { window.Create(window.GetTemplateId(), nullptr); });
    Driver driver(60000);
    driver
        .Then([&] {
          if (!window.isVisible()) return false;
          EXPECT_TRUE(plug_.Send({"add", "usb", "usb_device", "/devices/pci0000:00/0000:00:14.0/usb1/1-2"}));
          return true;
        })
        .Then([shown] {
          auto* wait = ActiveModal<MsgDialog>();
          if (wait == nullptr) return false;
          shown->push_back(wait->LineText(1));
          return true;
        })
        .Then([shown] {
          QString outcome;
          if (!ClosedFailure(&outcome)) return false;
          shown->push_back(outcome);
          return true;
        })
        .Then([&] {
          if (QApplication::activeModalWidget() != &window) return false;
          Click(&window, closeId);
          return true;
        });
    driver.Start();
    const int result = window.DoModal();
    EXPECT_TRUE(driver.Finished());
    return result;
  }
  static std::vector<QString> FailedUpgradeTexts() {
    return {GbkToQString("Tarvo终端固件版本升级中，请稍后......约需1分钟"),
            GbkToQString("升级失败！！请重新插入Tarvo终端，继续升级")};
  }

  testing_support::UeventSource plug_;
};

TEST_F(FirmwareWaitingTerminal, PluggedInAtTheLoginDialogItStartsTheUpgradeBehindTheWaitDialog) {
  CDlgLogin login;
  std::vector<QString> shown;
  EXPECT_EQ(PlugInWhileOpen(login, IDCANCEL, &shown), IDCANCEL);
  EXPECT_EQ(shown, FailedUpgradeTexts());
}

TEST_F(FirmwareWaitingTerminal, PluggedInAtTheRegistrationItStartsTheUpgradeBehindTheWaitDialog) {
  R registration;
  std::vector<QString> shown;
  EXPECT_EQ(PlugInWhileOpen(registration, R::IDC_BACK, &shown), IDOK);
  EXPECT_EQ(shown, FailedUpgradeTexts());
}

TEST_F(FirmwareWaitingTerminal, PluggedInAtTheMainWindowItStartsTheUpgradeBehindTheWaitDialog) {
  app_->m_nAutoSys = 0;  // no system check of its own on the terminal
  CTarvoClientDlg main;
  app_->m_pMainWnd = &main;
  std::vector<QString> shown;
  EXPECT_EQ(PlugInWhileOpen(main, IDCANCEL, &shown), IDCANCEL);
  app_->m_pMainWnd = nullptr;
  EXPECT_EQ(shown, FailedUpgradeTexts());
}

}  // namespace
