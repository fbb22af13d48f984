/*
 * Builds the surroundings of one recharge page and plays the user in front of it. SetUp starts the
 * simulated peers, hands their ports to the client, brings up the terminal, logs in and shows the
 * page. A test then queues steps on a Driver and clicks a button of the page; each step looks for
 * its modal dialog, returns false to be tried again and true to let the next one run. What
 * happened is read afterwards from the shared members, such as the front-end's requests, the
 * bank's payments and the card itself.
 */
#include "RechargeWorld.h"

#include <chrono>

#include "CDlgCity.h"
#include "CityPurseCards.h"
#include "MsgDialog.h"
#include "city/SocketComm.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/GbkString.h"
#include "platform/service/ServiceControl.h"
#include "terminal/PosTerminal.h"

namespace client_test {

using namespace std::chrono_literals;

void RechargeWorld::SetUp() {
  // Comes first, so a skip here leaves the peers unmade; TearDown therefore tests the pointers
  // that may be null.
  if (const std::string why = sim::PcscdInstance::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  service_.state = testing_support::FakeServiceControl::State::Running;
  platform::service::InstallServiceControl(&service_);

  appServer_ = std::make_unique<sim::AppServerSim>(settings_);
  accounts_ = std::make_unique<sim::AccountServiceSim>(*appServer_);
  accounts_->AddAccount({"shop01", "secret-1", "U0001", "张三", kTerminalId, "N0001", "a@b.cn", "13800138000",
                         "023-1", "解放碑 1号", "400000", "5000", "1236"});
  bank_ = std::make_unique<sim::BankSim>(*appServer_, settings_);
  frontEnd_ = std::make_unique<frontend_sim::FrontEndSim>(settings_);
  ASSERT_TRUE(frontEnd_->Start());
  ASSERT_TRUE(frontEnd_->SetPurseHost(true));
  // The ports are known once the peers exist, and the settings must be in place before the login
  // below, which is the first request to the application server.
  SetOperatorValue("AppServerHost", "127.0.0.1");
  SetOperatorValue("AppServerPort", std::to_string(appServer_->Port()));
  SetOperatorValue("FrontEndPort", std::to_string(frontEnd_->Port()));
  SetOperatorValue("PayGatePort", std::to_string(bank_->Port()));

  const std::string reader = "Tarvo THK20F07AC USB CCID";
  terminal_->SetIdentity({'4', "131", kTerminalId});
  pcscd_ = std::make_unique<sim::PcscdInstance>(reader);
  std::string error;
  if (!pcscd_->Start(15s, error)) {
    // A machine that does not allow the private namespace skips the test; any other reason for the
    // daemon not starting is a failure.
    if (error.find("namespace") != std::string::npos) GTEST_SKIP() << error;
    FAIL() << error;
  }
  vpcd_ = std::make_unique<sim::VpcdCard>(terminal_, pcscd_->Port(0));
  ASSERT_TRUE(vpcd_->Start(10s));
  // The daemon adds an interface and a slot number to the reader's name, hence the " 00 00".
  // Waiting here keeps the page from asking before the card is seen.
  ASSERT_TRUE(pcscd_->WaitForCard(reader + " 00 00", true, 10s)) << pcscd_->Log();

  // Pays before it answers, so the order is paid even if the test has the opening reported as
  // failed.
  SetShellOpenHandler([this](const QString& target) {
    opened_.push_back(target);
    if (payAtBank_) bankAnswer_ = sim::BankCustomer::Pay(target.toStdString());
    return openSucceeds_;
  });

  HttpInterface http;
  tagLoginResponse reply;
  http.Login("shop01", "secret-1", reply);
  app_->m_LoginResponse = reply;
  app_->m_strCityName = "重庆";
  http.ChangeCity(app_->m_strCityName);

  // Made last, when the login reply and the city are already stored in the application object.
  page_ = std::make_unique<CDlgRecharge>();
  page_->Create(CDlgRecharge::IDD, nullptr);
  page_->move(150, 90);  // away from the screen's middle, where a dialog without an owner would open
  page_->show();
}

// The page goes first because its destruction waits for the terminal to be released, which needs
// the peers still running. The service control is uninstalled at the end, as service_ dies with
// the fixture.
void RechargeWorld::TearDown() {
  page_.reset();
  terminal_->Shutdown();
  if (vpcd_) vpcd_->Stop();
  pcscd_.reset();
  if (frontEnd_) frontEnd_->Stop();
  platform::service::InstallServiceControl(nullptr);
}

void RechargeWorld::InsertPurse(std::uint32_t balance) {
  purse_ = sim::MakeChongqingPurse(keys_, balance);
  terminal_->InsertCard(purse_);
}

void RechargeWorld::TypeAmount(const QString& amount) {
  auto* edit = static_cast<QLineEdit*>(Item(CDlgRecharge::IDC_AMOUNT));
  edit->clear();
  QTest::keyClicks(edit, amount);
}

// The guard is there for the bad case alone: it closes a failure dialog that would otherwise keep
// the click from returning. After a good query its step has not run, so Finished is not checked.
void RechargeWorld::QueryBalance() {
  Driver guard(30000);
  guard.Then([] {
    auto* wait = ActiveModal<MsgDialog>();
    QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
    if (!close || !close->isVisible()) return false;
    ADD_FAILURE() << "the balance query failed: " << wait->LineText(1).toStdString();
    QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
    return true;
  });
  guard.Start();
  Click(CDlgRecharge::IDC_QUERY);
}

QString RechargeWorld::AmountText() const {
  return static_cast<QLineEdit*>(Item(CDlgRecharge::IDC_AMOUNT))->text();
}

bool RechargeWorld::Released() { return !ThePosTerminal().PosInitSuccess() && !g_SocketComm.m_socket.IsOpen(); }

void RechargeWorld::ConfirmPayment(Driver& driver) {
  driver
      .Then([] {
        auto* wait = ActiveModal<MsgDialog>();
        if (QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr; close && close->isVisible()) {
          ADD_FAILURE() << "a step failed before the payment: " << wait->LineText(1).toStdString();
          QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
          // The step stays unfinished after a failure, so the driver does not go on to the
          // confirmation and the caller's Finished check fails too.
          return false;
        }
        auto* pause = wait ? wait->findChild<QTimer*>(QStringLiteral("paymentPause")) : nullptr;
        if (!pause || !pause->isActive()) return false;
        // The confirmation opens centred on the page that started the recharge.
        const QWidget* page = wait->parentWidget();
        EXPECT_NE(dynamic_cast<const CDlgRecharge*>(page), nullptr);
        const QPointF centre = QRectF(wait->geometry()).center();
        // One pixel of play is needed because windows sit on whole pixels: a dialog 200 wide
        // centred on a page 301 wide is half a pixel off.
        EXPECT_NEAR(centre.x(), QRectF(page->geometry()).center().x(), 1.0);
        EXPECT_NEAR(centre.y(), QRectF(page->geometry()).center().y(), 1.0);
        // Restarting the timer with 0 lets it fire on the next pass of the event loop, so the test
        // need not sit through the pause.
        pause->start(0);
        return true;
      })
      .Then([] {
        auto* wait = ActiveModal<MsgDialog>();
        QWidget* confirm = wait ? GetDlgItem(wait, MsgDialog::IDC_CONFIRM) : nullptr;
        if (!confirm || !confirm->isVisible()) return false;
        QTest::mouseClick(static_cast<CGdipButton*>(confirm), Qt::LeftButton);
        return true;
      });
}

void RechargeWorld::FinishLoad(Driver& driver, Outcome* seen, const std::string& shot,
                               std::function<void(CDlgReload&)> more) {
  // Copies its arguments because the step runs after this function has returned. `seen` is copied
  // as a pointer, so the Outcome must outlive the driver's run.
  driver.Then([=] {
    auto* dialog = ActiveModal<CDlgReload>();
    QWidget* back = dialog ? GetDlgItem(dialog, CDlgReload::IDC_BACK) : nullptr;
    if (!back || !back->isVisible()) return false;
    seen->balanceAfter = dialog->findChild<CMyStatic*>(QStringLiteral("balanceAfter"))->text();
    seen->result = dialog->findChild<CMyStatic*>(QStringLiteral("result"))->text();
    seen->picture = GetDlgItem(dialog, CDlgReload::IDC_PICTURE)->pos();
    // True only when the button is at this exact place, not merely visible.
    seen->back = back->geometry().topLeft() == QPoint(215, 254);
    seen->print = GetDlgItem(dialog, CDlgReload::IDC_PRINT)->isVisible();
    SaveClientShot(*dialog, shot);
    if (more) more(*dialog);
    QTest::mouseClick(static_cast<QAbstractButton*>(back), Qt::LeftButton);
    return true;
  });
}

void RechargeWorld::RechargeThroughThePage(const QString& amount, Outcome* seen, const std::string& shot,
                                           std::function<void(CDlgReload&)> more) {
  TypeAmount(amount);
  Driver driver(60000);
  ConfirmPayment(driver);
  FinishLoad(driver, seen, shot, std::move(more));
  driver.Start();
  Click(CDlgRecharge::IDC_RECHARGE);
  // Not fatal, so the caller's checks still run; if the load dialog was not reached, they find
  // `seen` empty.
  EXPECT_TRUE(driver.Finished());
}

void RechargeWorld::LinkThroughJournal() {
  frontEnd_->KeepJournal(JournalFile());
  accounts_->FollowJournal(JournalFile());
}

// Returns the newest print job, or an empty string if there is none. The button is clicked by call
// and not by mouse, since it is hidden.
std::string RechargeWorld::PrintReceipt(CDlgReload& dialog) {
  // The print button stays hidden; its handler still writes the receipt.
  static_cast<QAbstractButton*>(GetDlgItem(&dialog, CDlgReload::IDC_PRINT))->click();
  const auto jobs = printer_.Jobs();
  return jobs.empty() ? std::string() : jobs.back().document;
}

void RechargeWorld::ChooseCity(const std::string& city) {
  Driver driver;
  driver.Then([&city] {
    auto* chooser = ActiveModal<CDlgCity>();
    if (!chooser) return false;
    for (CGdipButton* button : chooser->CityButtons()) {
      if (button->text() != GbkToQString(city)) continue;
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
    // An unknown city fails the test but still closes the chooser, as an open modal dialog would
    // hold up the click below.
    ADD_FAILURE() << "the chooser does not offer " << GbkToQString(city).toStdString();
    chooser->EndDialog(IDCANCEL);
    return true;
  });
  driver.Start();
  Click(CDlgRecharge::IDC_CITY);
  ASSERT_TRUE(driver.Finished());
  ASSERT_EQ(app_->m_strCityName, city);
  page_->SetCityName(app_->m_strCityName);
}

std::vector<std::string> RechargeWorld::Messages() const {
  std::vector<std::string> numbers;
  for (const auto& request : frontEnd_->Requests()) numbers.push_back(request.messageNo);
  return numbers;
}

// Takes the failure as expected, unlike QueryBalance. `text` is written when the step runs, so it
// must live until the driver has finished.
void RechargeWorld::CloseFailedWait(Driver& driver, QString* text) {
  driver.Then([text] {
    auto* wait = ActiveModal<MsgDialog>();
    QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
    if (!close || !close->isVisible()) return false;
    *text = wait->LineText(1);
    QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
    return true;
  });
}

}  // namespace client_test
