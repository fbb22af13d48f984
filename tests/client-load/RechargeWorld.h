#pragma once
// The recharge page on its own window against everything a recharge talks
// to: the simulated terminal with a Chongqing purse card in a vpcd reader
// behind a private pcscd, the card front-end with its e-purse host, the
// application server with an account bound to the terminal, and the bank
// page. The URL opener pays on the bank page when `payAtBank_` is set, as a
// user in the browser would. Skipped where no private pcscd can run.
#include <QtTest/QTest>
#include <memory>
#include <string>

#include "ClientAppFixture.h"
#include "controls/ControlIds.h"
#include "controls/ShellOpen.h"
#include "CpuPurseCard.h"
#include "FrontEndSim.h"
#include "PcscdInstance.h"
#include "TerminalSim.h"
#include "VpcdCard.h"
#include "pages/CDlgRecharge.h"
#include "platform/print/fake/FakePrintBackend.h"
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
  QString AmountText() const;
  // The terminal and the front-end connection are released.
  static bool Released();

  // Steps for the wait dialog of the payment: the pause fast-forwarded, then
  // the payment confirmed.
  static void ConfirmPayment(Driver& driver);
  // Closes the wait dialog that shows a failure; `text` gets its first line.
  static void CloseFailedWait(Driver& driver, QString* text);

  platform::OperatorSettings settings_ = platform::OperatorSettings::Load(folder_ / "operator.xml");
  std::unique_ptr<sim::AppServerSim> appServer_;
  std::unique_ptr<sim::AccountServiceSim> accounts_;
  std::unique_ptr<sim::BankSim> bank_;
  std::unique_ptr<frontend_sim::FrontEndSim> frontEnd_;
  std::shared_ptr<sim::TerminalSim> terminal_ = std::make_shared<sim::TerminalSim>();
  std::unique_ptr<sim::PcscdInstance> pcscd_;
  std::unique_ptr<sim::VpcdCard> vpcd_;
  std::shared_ptr<sim::CpuPurseCard> purse_;
  testing_support::FakeServiceControl service_;
  platform::FakePrintBackend printer_;
  std::unique_ptr<CDlgRecharge> page_;
  bool payAtBank_ = true;
  sim::WebPage bankAnswer_;
};

}  // namespace client_test
