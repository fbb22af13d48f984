// The recharge page and the load dialog on their own: layout, the amount
// refused before any card is read, the notices five at a time, and the load
// dialog's failure outcome and receipt errors (the whole recharge with the
// library and the simulated peers is in tests/client-load).
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cstdlib>

#include "ClientAppFixture.h"
#include "MsgDialog.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgRecharge.h"
#include "pages/CDlgReload.h"

using namespace client_test;

namespace {

// The recharge page with the simulated client around it. The tests set the client's shared values
// (city, amount, notices), then click or call the timer handler and look at the widgets, the
// message boxes and the opened links. A notice shown needs a timer tick after the maps are filled.
class RechargePageTest : public ClientAppTest {
 protected:
  RechargePageTest() {
    // Set before the page is created, because the city button must carry this name from the start.
    app_->m_strCityName = "重庆";
    page_.Create(CDlgRecharge::IDD, nullptr);
    page_.show();
  }
  QWidget* Item(int id) const { return GetDlgItem(&page_, id); }
  QLineEdit* Amount() const { return static_cast<QLineEdit*>(Item(CDlgRecharge::IDC_AMOUNT)); }
  // Finds a label by its current text, so a wrong text and a missing label both give null.
  const CMyStatic* Label(const char* gbk) const {
    for (const CMyStatic* label : page_.findChildren<CMyStatic*>())
      if (label->text() == GbkToQString(gbk)) return label;
    return nullptr;
  }
  // The captions of the notice buttons shown, in id order.
  std::vector<QString> ShownNotices() const {
    std::vector<QString> shown;
    for (int id = CDlgRecharge::IDC_NOTICE_FIRST; id <= CDlgRecharge::IDC_NOTICE_LAST; ++id)
      if (Item(id)->isVisible()) shown.push_back(static_cast<QAbstractButton*>(Item(id))->text());
    return shown;
  }

  // Whether the caption is drawn in about that colour somewhere.
  static bool Shows(QWidget* button, const QColor& colour) {
    const QImage image = button->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Smoothed text seldom has the exact colour, so the three channel differences may add up
        // to 39. The red and the blue of the notices are 204 + 95 + 200 = 499 apart, so one cannot
        // pass for the other.
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) < 40)
          return true;
      }
    return false;
  }

  CDlgRecharge page_;
};

TEST_F(RechargePageTest, StartsWithTheAmountTenAndItsLabelsInPlace) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  EXPECT_EQ(Amount()->text(), QStringLiteral("10"));
  // Three characters allow at most 999, and just leave room for the "-50" typed in a later test.
  EXPECT_EQ(Amount()->maxLength(), 3);
  EXPECT_EQ(Amount()->geometry(), QRect(383, 35, 109, 31));
  EXPECT_EQ(Item(CDlgRecharge::IDC_RECHARGE)->pos(), QPoint(557, 30));
  EXPECT_EQ(Item(CDlgRecharge::IDC_QUERY)->pos(), QPoint(656, 30));
  EXPECT_EQ(Item(CDlgRecharge::IDC_CITY)->pos(), QPoint(88, 35));
  EXPECT_EQ(static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_CITY))->text(), GbkToQString("重庆"));
  struct Placed {
    const char* text;
    QPoint at;
  };
  const Placed placed[] = {{"城市：", {34, 35}},       {"充值金额：", {304, 40}}, {"一卡通余额：", {34, 126}},
                           {"0.00", {125, 115}},       {"卡号：", {304, 126}},    {"温馨提示：", {50, 200}},
                           {"4.在对一卡通卡片充值前和充值后请务必对卡片的余额进行查询操作。", {50, 300}},
                           {"公告", {45, 421}}};
  for (const Placed& p : placed) {
    const CMyStatic* label = Label(p.text);
    ASSERT_NE(label, nullptr) << p.text;
    EXPECT_EQ(label->pos(), p.at) << p.text;
  }
  EXPECT_EQ(page_.Balance()->palette().color(QPalette::WindowText), QColor(204, 204, 204));
  EXPECT_EQ(Label("温馨提示：")->palette().color(QPalette::WindowText), QColor(255, 133, 0));
  EXPECT_EQ(Label("公告")->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(page_.findChild<QTimer*>(QStringLiteral("timer103"))->interval(), 5000);
  EXPECT_EQ(page_.findChild<QTimer*>(QStringLiteral("timer102"))->interval(), 30000);
  // Notices appear only after a rotation tick, not on opening.
  EXPECT_TRUE(ShownNotices().empty());
}

// The city decides the step: 50 for 深圳 and 10 for 重庆.
struct Refusal {
  const char* city;
  const char* typed;
  const char* text;
  bool focus;  // the amount edit gets the focus back
};

TEST_F(RechargePageTest, AmountsRefusedBeforeAnyCardIsRead) {
  // No amount, zero and a negative one share one message and do not move the focus. A wrong
  // multiple does: 60 leaves 10 over 50, and 25 leaves 5 over 10.
  const Refusal refusals[] = {
      {"重庆", "", "请输入充值金额！", false},
      {"重庆", "0", "请输入充值金额！", false},
      {"重庆", "-50", "请输入充值金额！", false},
      {"深圳", "25", "必须输入50的整数倍", true},
      {"深圳", "60", "必须输入50的整数倍", true},
      {"重庆", "25", "必须输入10的整数倍", true},
  };
  // A step that reached a worker would open a wait dialog: the driver closes it.
  Driver driver(5000);
  driver.Start();
  for (const Refusal& r : refusals) {
    app_->m_strCityName = r.city;
    // A marker that none of the typed amounts equals. It must still be 7 afterwards, which shows
    // that the refusal came before the amount was stored.
    app_->m_dAmount = 7;
    boxes_.clear();
    Amount()->clear();
    // Typed key by key, so the edit's own limits apply as they do for a user.
    QTest::keyClicks(Amount(), QString::fromLatin1(r.typed));
    // Takes the focus away from the edit first; otherwise a focus that comes back could not be
    // told from one that never left.
    Item(CDlgRecharge::IDC_QUERY)->setFocus();
    QTest::mouseClick(static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_RECHARGE)), Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(r.text)}) << r.city << " " << r.typed;
    EXPECT_EQ(page_.focusWidget() == Amount(), r.focus) << r.typed;
    EXPECT_EQ(Amount()->text(), QString::fromLatin1(r.typed)) << "a refused amount stays";
    EXPECT_EQ(app_->m_dAmount, 7) << "no recharge began";
  }
  EXPECT_TRUE(driver.Finished());
}

TEST_F(RechargePageTest, NoticesRotateFiveAtATimeAndNewOnesAreRed) {
  std::vector<std::string> titles;
  {
    // The mutex guards both notice maps. The block ends before the timer handler is called, so the
    // test does not hold the lock while the page works.
    std::lock_guard lock(app_->m_csNotice);
    for (int i = 1; i <= 12; ++i) {
      char title[16];
      // Two digits make text order and number order agree; without the zero "notice 10" would sort
      // before "notice 2".
      std::snprintf(title, sizeof title, "notice %02d", i);
      titles.push_back(title);
      app_->m_mapAllNotice[title] = std::string("http://127.0.0.1:1/n/") + std::to_string(i);
    }
    // Index 6 is the seventh notice. Its title in this second map is what marks it as new.
    app_->m_mapNewNotice[titles[6]] = "x";
  }
  // Counts from 1 and includes both ends, so group(6, 10) gives the titles at indices 5 to 9.
  const auto group = [&](int from, int to) {
    std::vector<QString> texts;
    for (int i = from; i <= to; ++i) texts.push_back(QString::fromStdString(titles[i - 1]));
    return texts;
  };
  // The handler is called by hand, so the test need not wait for the real timer.
  page_.OnTimer(CDlgRecharge::IDT_NOTICE_ROTATE);
  EXPECT_EQ(ShownNotices(), group(1, 5));
  EXPECT_EQ(Item(CDlgRecharge::IDC_NOTICE_FIRST + 2)->pos(), QPoint(100, 468));
  page_.OnTimer(CDlgRecharge::IDT_NOTICE_ROTATE);
  EXPECT_EQ(ShownNotices(), group(6, 10));
  // The second group starts with notice 6, so its second button shows notice 7, the new one. The
  // button before it must show the ordinary blue.
  auto* seventh = static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_NOTICE_FIRST + 1));
  EXPECT_EQ(seventh->text(), QString::fromStdString(titles[6]));
  EXPECT_TRUE(Shows(seventh, QColor(204, 7, 4)));
  EXPECT_FALSE(Shows(seventh, QColor(0, 102, 204)));
  EXPECT_TRUE(Shows(static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_NOTICE_FIRST)), QColor(0, 102, 204)));
  // Only two of the twelve are left for the third group. The tick after that starts again at the
  // first notice.
  page_.OnTimer(CDlgRecharge::IDT_NOTICE_ROTATE);
  EXPECT_EQ(ShownNotices(), group(11, 12));
  page_.OnTimer(CDlgRecharge::IDT_NOTICE_ROTATE);
  EXPECT_EQ(ShownNotices(), group(1, 5));

  // The fourth button of the first group must open the address of notice 4, not one left over from
  // another group.
  QTest::mouseClick(static_cast<QAbstractButton*>(Item(CDlgRecharge::IDC_NOTICE_FIRST + 3)), Qt::LeftButton);
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("http://127.0.0.1:1/n/4")});

  // With no titles the buttons keep what they show.
  {
    std::lock_guard lock(app_->m_csNotice);
    app_->m_mapAllNotice.clear();
  }
  page_.OnTimer(CDlgRecharge::IDT_NOTICE_ROTATE);
  EXPECT_EQ(ShownNotices(), group(1, 5));
}

class ReloadDialogTest : public ClientAppTest {};

TEST_F(ReloadDialogTest, FailedLoadShowsItsTextThenTheFailure) {
  app_->m_strCardNo = "3104000012345678";
  app_->m_dAmount = 100;
  app_->m_dBalance = -3.5;
  // A leftover from before. Only the text of this load's own error may appear in the message box.
  app_->m_strLastError = "an older text";
  // Taken from the same exception that the worker throws, so the test does not repeat its wording.
  const std::string text = MyRunTimeError(11).what();
  // The worker is started first and handed to the dialog, which waits for its outcome. Here it
  // fails at once and no card or server takes part.
  auto worker = BeginWorkerThread([] { return RunWorkerCall([](HttpInterface&) { throw MyRunTimeError(11); }, true); });
  ASSERT_NE(worker, nullptr);
  CDlgReload dialog(worker);
  const auto value = [&](const char* name) { return dialog.findChild<CMyStatic*>(QString::fromLatin1(name)); };
  Driver driver;
  // The steps run while DoModal holds this function. One that returns false has not been met yet:
  // the first waits for the dialog to show, the second for the back button, which marks the end of
  // the load.
  driver
      .Then([&] {
        if (!dialog.isVisible()) return false;
        EXPECT_EQ(value("amount")->text(), GbkToQString("100.00元"));
        EXPECT_EQ(value("amount")->pos(), QPoint(180, 154));
        EXPECT_EQ(value("balanceBefore")->text(), GbkToQString("-3.50元"));
        EXPECT_EQ(value("cardNo")->text(), QStringLiteral("3104000012345678"));
        return true;
      })
      .Then([&] { return GetDlgItem(&dialog, CDlgReload::IDC_BACK)->isVisible(); })
      .Then([&] {
        EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(text)});
        EXPECT_EQ(value("result")->text(), GbkToQString("充值失败"));
        EXPECT_EQ(value("result")->pos(), QPoint(180, 220));
        // A failed load has no new balance, so this field stays empty, while the one before the
        // load was shown.
        EXPECT_EQ(value("balanceAfter")->text(), QString());
        EXPECT_EQ(GetDlgItem(&dialog, CDlgReload::IDC_PICTURE)->pos(), QPoint(37, 243));
        EXPECT_FALSE(GetDlgItem(&dialog, CDlgReload::IDC_PRINT)->isVisible());
        // Neither Escape nor closing the window may end the dialog; the back button does.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        // The receipt handler, reached directly: no folder to write in.
        boxes_.clear();
        // The folder is never created, so the receipt file cannot be opened for writing.
        app_->m_strAppDir = (folder_ / "missing").string();
        // The print button is hidden after a failure, so click() triggers it from code in place of
        // a mouse click.
        static_cast<QAbstractButton*>(GetDlgItem(&dialog, CDlgReload::IDC_PRINT))->click();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("创建打印文件失败")});
        QTest::mouseClick(static_cast<QAbstractButton*>(GetDlgItem(&dialog, CDlgReload::IDC_BACK)), Qt::LeftButton);
        return true;
      });
  // Must come before DoModal, which returns only once the last step has pressed the back button.
  // The result is IDOK even though the load failed.
  driver.Start();
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(driver.Finished());
}

}  // namespace
