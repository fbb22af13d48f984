#pragma once
// The recharge page on its own window against everything a recharge talks
// to: the simulated terminal with a Chongqing purse card in a vpcd reader
// behind a private pcscd, the card front-end with its e-purse host, the
// application server with an account bound to the terminal, and the bank
// page. The URL opener pays on the bank page when `payAtBank_` is set, as a
// user in the browser would. Skipped where no private pcscd can run.
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "controls/ControlIds.h"
#include "controls/ShellOpen.h"
#include "CpuPurseCard.h"
#include "FrontEndSim.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "pages/CDlgRecharge.h"
#include "pages/CDlgReload.h"
#include "support/FakePrintBackend.h"
#include "sim/bank/BankCustomer.h"
#include "sim/bank/BankSim.h"
#include "support/FakeServiceControl.h"

namespace client_test {

class RechargeWorld : public ClientAppTest {
 protected:
  static constexpr const char* kTerminalId = "0123456789AB";

  void SetUp() override;
  void TearDown() override;

  // The purse card in the terminal, holding `balance` cents.
  void InsertPurse(std::uint32_t balance);
  QWidget* Item(int id) const { return GetDlgItem(page_.get(), id); }
  void Click(int id) { QTest::mouseClick(static_cast<QAbstractButton*>(Item(id)), Qt::LeftButton); }
  void TypeAmount(const QString& amount);
  // The balance query through the page, expected to succeed: a failure it
  // shows fails the test and its wait dialog is closed.
  void QueryBalance();
  QString AmountText() const;
  // The terminal and the front-end connection are released.
  static bool Released();

  // Steps for the wait dialog of the payment: the pause fast-forwarded, then
  // the payment confirmed.
  static void ConfirmPayment(Driver& driver);
  // Closes the wait dialog that shows a failure; `text` gets its first line.
  static void CloseFailedWait(Driver& driver, QString* text);

  // What the load dialog shows once the load has ended.
  struct Outcome {
    QString balanceAfter, result;
    QPoint picture;
    bool back = false, print = false;
  };
  // Steps for the load dialog: waits for its end, notes what it shows, takes
  // a screenshot, runs `more` and goes back.
  static void FinishLoad(Driver& driver, Outcome* seen, const std::string& shot,
                         std::function<void(CDlgReload&)> more = {});
  // Runs a recharge of `amount` through the page: payment confirmed, the
  // load dialog finished as FinishLoad does.
  void RechargeThroughThePage(const QString& amount, Outcome* seen, const std::string& shot,
                              std::function<void(CDlgReload&)> more = {});
  // The receipt that the hidden print button's handler hands to the printer.
  std::string PrintReceipt(CDlgReload& dialog);

  // Picks `city` (GBK) in the page's city chooser, as the user does; the
  // page then shows it, as the main window has it do.
  void ChooseCity(const std::string& city);
  // The front-end and the server apart, as the demo runs them: the
  // front-end keeps its orders and completed loads in a journal in the
  // test's folder (JournalFile), which the server reads before each list.
  std::filesystem::path JournalFile() const { return folder_ / "loads.journal"; }
  void LinkThroughJournal();
  // The message numbers the front-end received, in order.
  std::vector<std::string> Messages() const;

  platform::OperatorSettings settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
  sim::CardKeys keys_ = sim::CardKeys::FromSettings(settings_);
  std::unique_ptr<sim::AppServerSim> appServer_;
  std::unique_ptr<sim::AccountServiceSim> accounts_;
  std::unique_ptr<sim::BankSim> bank_;
  std::unique_ptr<frontend_sim::FrontEndSim> frontEnd_;
  std::shared_ptr<sim::TerminalSim> terminal_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> vpcd_;
  std::shared_ptr<sim::CpuPurseCard> purse_;
  testing_support::FakeServiceControl service_;
  testing_support::FakePrintBackend printer_;
  std::unique_ptr<CDlgRecharge> page_;
  bool payAtBank_ = true;
  sim::WebPage bankAnswer_;
};

}  // namespace client_test
