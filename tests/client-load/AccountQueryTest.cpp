// Card reads through the account page with the real library, the simulated
// terminal behind a private pcscd and the card front-end: the balance in its
// colour, a second read that empties the labels first, the Shenzhen read for
// "深圳" with an overdrawn card, and a read without a card.
#include <gtest/gtest.h>

#include <cstdint>

#include "CityPurseCards.h"
#include "MsgDialog.h"
#include "RechargeWorld.h"
#include "ShenZhenHost.h"
#include "controls/CMyStatic.h"
#include "controls/GbkString.h"
#include "pages/CDlgMyTarvo.h"

using namespace client_test;

namespace {

using Numbers = std::vector<std::string>;

const QColor kOrange(255, 133, 0);
const QColor kGrey(204, 204, 204);

class AccountQuery : public RechargeWorld {
 protected:
  void SetUp() override {
    RechargeWorld::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is checked
    // here before the page is built.
    if (IsSkipped() || HasFatalFailure()) return;
    account_ = std::make_unique<CDlgMyTarvo>();
    account_->Create(CDlgMyTarvo::IDD, nullptr);
    account_->show();
  }
  void TearDown() override {
    // The hook goes first, then the page, and the base fixture takes down the rest. The check
    // covers a SetUp that stopped before there was a front-end.
    if (frontEnd_) frontEnd_->SetReplyHook({});
    account_.reset();
    RechargeWorld::TearDown();
  }

  // What the value labels show while the read runs, and after it.
  struct Read {
    // The question marks stand for a dialog that was not seen: they fail the checks for empty
    // labels, which an empty default would pass.
    QString balanceDuring = QStringLiteral("?"), cardNoDuring = QStringLiteral("?");
    QString failure;
  };
  // Presses the query button; a failure the wait dialog shows is noted and
  // the dialog closed.
  Read QueryThroughThePage() {
    Read read;
    Driver driver(30000);
    // A step that returns false is tried again, so this one waits for the wait dialog to appear
    // and then reads the labels behind it.
    driver.Then([&] {
      auto* wait = ActiveModal<MsgDialog>();
      if (!wait) return false;
      read.balanceDuring = account_->Balance().text();
      read.cardNoDuring = account_->CardNo().text();
      return true;
    });
    CloseFailedWaitIfAny(driver, &read.failure);
    // The driver starts before the click because the click does not return until the modal wait
    // dialog has closed. The steps write into read, which stays alive until then.
    driver.Start();
    QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(account_.get(), CDlgMyTarvo::IDC_QUERY)),
                      Qt::LeftButton);
    return read;
  }
  // A failed read's wait dialog closed; nothing when the read succeeds.
  static void CloseFailedWaitIfAny(Driver& driver, QString* text) {
    driver.Then([text] {
      auto* wait = ActiveModal<MsgDialog>();
      if (!wait) return true;
      QWidget* close = GetDlgItem(wait, IDCANCEL);
      // While the read runs the close button is missing or hidden, so the step is tried again;
      // once the button shows, the read has failed.
      if (!close || !close->isVisible()) return false;
      *text = wait->LineText(1);
      QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
      return true;
    });
  }
  QColor BalanceColour() const { return account_->Balance().palette().color(QPalette::WindowText); }

  std::unique_ptr<CDlgMyTarvo> account_;
};

struct BalanceCase {
  std::uint32_t cents;
  const char* shown;
  QColor colour;
};

TEST_F(AccountQuery, ShowsTheBalanceOrangeOnlyAboveZeroAndEmptiesTheLabelsBeforeEachRead) {
  // The grey zero stands between two orange amounts, so the colour has to change in both
  // directions. In the later rounds the labels would still hold the previous values if a read did
  // not empty them first.
  const BalanceCase cases[] = {{1, "0.01", kOrange}, {0, "0.00", kGrey}, {123456, "1234.56", kOrange}};
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.shown);
    InsertPurse(c.cents);
    // Drops the messages of earlier rounds, so Messages covers this read alone.
    frontEnd_->ClearRequests();
    const Read read = QueryThroughThePage();
    EXPECT_EQ(read.failure, QString());
    EXPECT_EQ(read.balanceDuring, QString());
    EXPECT_EQ(read.cardNoDuring, QString());
    EXPECT_EQ(account_->Balance().text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(BalanceColour(), c.colour);
    EXPECT_EQ(account_->CardNo().text(), GbkToQString(sim::kChongqingCardNo));
    EXPECT_EQ(Messages(), Numbers{}) << "a Chongqing card's balance is read on the terminal alone";
    EXPECT_TRUE(Released()) << "a balance query releases the terminal itself";
  }
  SaveClientShot(*account_, "account-page");
}

TEST_F(AccountQuery, ReadWithoutACardShowsTheFailureAndNoValues) {
  const Read read = QueryThroughThePage();
  EXPECT_FALSE(read.failure.isEmpty());
  EXPECT_EQ(account_->Balance().text(), QString());
  EXPECT_EQ(account_->CardNo().text(), QString());
  // A failed read has to give the terminal back too.
  EXPECT_TRUE(Released());
}

TEST_F(AccountQuery, ShenZhenCardIsReadByTheFrontEndsScriptsAndAnOverdrawnOneIsGrey) {
  frontEnd_->SetPurseHost(false);
  // The test keeps its own share of the host to ask it for problems after both reads.
  auto host = std::make_shared<frontend_sim::ShenZhenHost>(keys_);
  frontend_sim::ShenZhenHost::Attach(*frontEnd_, host);
  ASSERT_NO_FATAL_FAILURE(ChooseCity("深圳"));
  account_->SetCityName(app_->m_strCityName);
  EXPECT_EQ(static_cast<QAbstractButton*>(GetDlgItem(account_.get(), CDlgMyTarvo::IDC_CITY))->text(),
            GbkToQString("深圳"));

  const std::string cardNo = std::string(frontend_sim::ShenZhenHost::kCardNo) + std::string(11, ' ');
  // The cast stores -500 as 4294966796; the page has to take it as signed cents and show -5.00 in
  // grey.
  const BalanceCase cases[] = {{1000, "10.00", kOrange}, {static_cast<std::uint32_t>(-500), "-5.00", kGrey}};
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.shown);
    terminal_->InsertCard(sim::MakeShenZhenPurse(keys_, c.cents));
    frontEnd_->ClearRequests();
    const Read read = QueryThroughThePage();
    EXPECT_EQ(read.failure, QString());
    EXPECT_EQ(account_->Balance().text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(BalanceColour(), c.colour);
    EXPECT_EQ(account_->CardNo().text(), GbkToQString(cardNo));
    EXPECT_EQ(Messages(), (Numbers{"1301", "1305", "1305"})) << "the Shenzhen read runs the front-end's scripts";
    EXPECT_TRUE(Released());
  }
  EXPECT_EQ(host->Problems(), Numbers{});
}

}  // namespace
