// The wait dialog with real worker threads: success, failure, the re-plug
// request and the bank-payment confirmation.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>
#include <atomic>

#include "ClientAppFixture.h"
#include "ClientTestSupport.h"
#include "MsgDialog.h"
#include "TerminalArrival.h"
#include "controls/CGdipButton.h"
#include "controls/CPictureEx.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "support/FakeTime.h"

using namespace client_test;

namespace {

// Make builds the worker and the dialog, but DoModal blocks until the dialog ends. So a test
// queues its looks and clicks on a Driver first and then opens the dialog. A step that returns
// false is tried again, one that returns true lets the next step run.
class WaitDialogTest : public ClientAppTest {
 protected:
  QWidget* Item(int id) const { return GetDlgItem(dialog_.get(), id); }
  // A control the dialog does not have counts as not shown. isVisible() is also false while the
  // dialog itself is hidden, so an empty Buttons() says something only once the dialog is on
  // screen.
  bool Shows(int id) const { return Item(id) != nullptr && Item(id)->isVisible(); }
  // Which of close, confirm and help are shown.
  std::string Buttons() const {
    // The order is fixed and each name keeps its trailing space: confirm and help together give
    // "confirm help ", no button gives "".
    return std::string(Shows(IDCANCEL) ? "close " : "") + (Shows(MsgDialog::IDC_CONFIRM) ? "confirm " : "") +
           (Shows(MsgDialog::IDC_HELP) ? "help " : "");
  }
  // Finds a timer by its object name. An unknown name gives null, and the tests use the result
  // without a check, so these names must match the dialog's.
  QTimer* Timer(const char* name) const { return dialog_->findChild<QTimer*>(QString::fromLatin1(name)); }
  CPictureEx* Animation() const { return static_cast<CPictureEx*>(Item(MsgDialog::IDC_PICTURE)); }
  // The worker does not run yet: its body starts only once it is resumed, which is left to the
  // dialog. The test keeps its own reference so that it can still ask the worker after DoModal has
  // returned.
  void Make(std::function<int()> body, const CString& line = kWaitFirstLine) {
    worker_ = BeginWorkerThread(std::move(body));
    ASSERT_NE(worker_, nullptr);
    dialog_ = std::make_unique<MsgDialog>(worker_, line);
  }
  // The keys and the window-system close that must not end the dialog.
  void TryToCloseFromTheKeyboard() {
    // In a plain QDialog Escape and close() reject, and Return or Enter press the default button,
    // so each of these could end the wait while the worker still runs.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    QTest::keyClick(dialog_.get(), Qt::Key_Enter);
    QTest::keyClick(dialog_.get(), Qt::Key_F4, Qt::AltModifier);
    dialog_->close();
  }

  std::shared_ptr<CWorkerThread> worker_;
  std::unique_ptr<MsgDialog> dialog_;
  // Manual reset: once set it stays set, so the worker gets through whether it reaches Wait()
  // before or after Set().
  platform::Event release_{platform::Event::Reset::Manual};
};

TEST_F(WaitDialogTest, SuccessShowsNoButtonAndClosesByItselfWithOk) {
  // The worker is held until the driver has looked at the running state; otherwise it could end
  // before the checks.
  Make([this] {
    release_.Wait();
    return 0;
  });
  Driver driver;
  QElapsedTimer sinceRelease;
  driver.Then([&] {
    if (!dialog_->isVisible()) return false;
    EXPECT_EQ(dialog_->size(), QSize(340, 153));
    EXPECT_EQ(dialog_->LineText(1), GbkToQString("处理中，请稍后......"));
    EXPECT_EQ(Buttons(), "");
    EXPECT_TRUE(Animation()->IsPlaying());
    EXPECT_EQ(Timer("timer1")->interval(), 150);
    SaveClientShot(*dialog_, "wait-running");
    TryToCloseFromTheKeyboard();
    EXPECT_TRUE(dialog_->isVisible());
    // Started before the release, so the time measured covers the worker's end and the dialog
    // noticing it.
    sinceRelease.start();
    release_.Set();
    return true;
  });
  driver.Start();
  EXPECT_EQ(dialog_->DoModal(), IDOK);
  EXPECT_TRUE(driver.Finished());
  // Well before the driver's own time-out: the dialog closed itself.
  EXPECT_LT(sinceRelease.elapsed(), 5000);
  EXPECT_TRUE(worker_->HasEnded());
}

// The dialog belongs to the window of the page that shows it (else the main
// window, never whichever window happens to be active) and opens centred on
// that page, or window; near the screen's edge it stays inside the screen.
TEST_F(WaitDialogTest, OpensCentredOnThePageOrWindowThatShowsIt) {
  QWidget main;
  main.setGeometry(230, 140, 1015, 600);
  QWidget* page = new QWidget(&main);
  page->setGeometry(177, 165, 830, 430);
  QWidget other;  // e.g. a browser-like window that took the focus
  other.setGeometry(700, 500, 300, 200);
  QWidget corner;  // a window at the screen's bottom-right corner
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // right() is the last pixel column, so 99 less with a width of 100 ends exactly at the edge.
  // This window's centre is about 50 pixels from the right edge and half the dialog is 170, so
  // plain centring would put about 120 pixels off the screen.
  corner.setGeometry(screen.right() - 99, screen.bottom() - 49, 100, 50);
  for (QWidget* window : {&main, &other, &corner}) window->show();
  struct Row {
    const char* name;
    QWidget* parent;
    QWidget* owner;
    QRectF centredOn;  // empty: kept inside the screen's corner instead
  } rows[] = {
      {"no parent: the main window", nullptr, &main, {230, 140, 1015, 600}},
      {"a page of the main window", page, &main, {230 + 177, 140 + 165, 830, 430}},
      {"a window of its own", &other, &other, {700, 500, 300, 200}},
      {"a window at the screen's corner", &corner, &corner, {}},
  };
  app_->m_pMainWnd = &main;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto worker = BeginWorkerThread([] { return 0; });
    ASSERT_NE(worker, nullptr);
    MsgDialog dialog(worker, kWaitFirstLine, row.parent);
    EXPECT_EQ(dialog.parentWidget(), row.owner);
    dialog.show();
    // Read straight after show(), with no event loop in between, so the dialog must have its place
    // by then.
    const QRect at = dialog.geometry();
    EXPECT_EQ(at.size(), QSize(340, 153));
    if (row.centredOn.isEmpty()) {
      EXPECT_EQ(at.bottomRight(), screen.bottomRight());
    } else {
      // The page row gives x 407 + 415 = 822 and y 305 + 215 = 520. Half the dialog's height is
      // 76.5, so its top would fall on 443.5; the tolerance of one pixel allows for such rounding.
      EXPECT_NEAR(QRectF(at).center().x(), row.centredOn.center().x(), 1.0);
      EXPECT_NEAR(QRectF(at).center().y(), row.centredOn.center().y(), 1.0);
    }
    dialog.EndDialog(IDCANCEL);
  }
  // The application outlives this test but main is a local, so the pointer must not stay behind.
  app_->m_pMainWnd = nullptr;
}

TEST_F(WaitDialogTest, FailureShowsTheLibraryTextAndTheCloseButton) {
  // Taken from the same error number the worker throws, so the test checks that the text is passed
  // through, not its wording.
  const std::string text = MyRunTimeError(830001).what();
  Make([] { return RunWorkerCall([](HttpInterface&) { throw MyRunTimeError(830001); }); },
       "Tarvo终端固件版本升级中，请稍后......约需1分钟");
  Driver driver;
  driver.Then([&] { return Shows(IDCANCEL); })
      .Then([&] {
        EXPECT_EQ(dialog_->LineText(1), GbkToQString(text));
        EXPECT_EQ(Buttons(), "close ");
        // That is x 252 and y 107, which leaves 19 pixels to the right of the button and 24 below
        // it.
        EXPECT_EQ(Item(IDCANCEL)->geometry(), QRect(340 - 88, 153 - 46, 69, 22));
        EXPECT_FALSE(Animation()->IsPlaying());
        EXPECT_FALSE(Timer("timer1")->isActive());
        SaveClientShot(*dialog_, "wait-failure");
        TryToCloseFromTheKeyboard();
        EXPECT_TRUE(dialog_->isVisible());
        QTest::mouseClick(static_cast<CGdipButton*>(Item(IDCANCEL)), Qt::LeftButton);
        return true;
      });
  driver.Start();
  EXPECT_EQ(dialog_->DoModal(), IDCANCEL);
  EXPECT_EQ(app_->m_strLastError, text);
}

TEST_F(WaitDialogTest, FailureWithoutATextNeverShowsAnOlderOne) {
  // An earlier worker left the re-plug text; this one fails silently.
  app_->m_strLastError = "固件版本过低";
  // Returns a failure code without RunWorkerCall, so nothing supplies a text. Had the old one
  // survived, the dialog would take this for old firmware and start timer5.
  Make([] { return -1; });
  Driver driver;
  driver.Then([&] { return Shows(IDCANCEL); })
      .Then([&] {
        EXPECT_EQ(dialog_->LineText(1), QString());
        EXPECT_EQ(dialog_->LineText(2), QString());
        EXPECT_FALSE(Timer("timer5")->isActive());
        QTest::mouseClick(static_cast<CGdipButton*>(Item(IDCANCEL)), Qt::LeftButton);
        return true;
      });
  driver.Start();
  EXPECT_EQ(dialog_->DoModal(), IDCANCEL);
}

TEST_F(WaitDialogTest, OldFirmwareAsksToReplugAndClosesWhenTheTerminalIsGone) {
  const std::string lowFirmware = MyRunTimeError(15).what();
  // The silent failure test writes this text out as its leftover, so a change of wording must show
  // up here.
  ASSERT_EQ(lowFirmware, "固件版本过低");
  Make([] { return RunWorkerCall([](HttpInterface&) { throw MyRunTimeError(15); }, true); });
  Driver driver;
  // No button appears in this state, so the second line is the sign that the request is up.
  driver.Then([&] { return !dialog_->LineText(2).isEmpty(); })
      .Then([&] {
        // Hold the removal poll while looking at the request.
        QTimer* removal = Timer("timer5");
        EXPECT_TRUE(removal->isActive());
        EXPECT_EQ(removal->interval(), 150);
        removal->stop();
        EXPECT_EQ(dialog_->LineText(1), GbkToQString("温馨提示，您的Tarvo终端固件版本过低"));
        EXPECT_EQ(dialog_->LineText(2), GbkToQString("请不要退出客户端，重新插入终端"));
        EXPECT_EQ(dialog_->LineText(3), GbkToQString("按提示完成自动升级，大约需要1分钟"));
        EXPECT_EQ(Buttons(), "");
        SaveClientShot(*dialog_, "wait-replug");
        TryToCloseFromTheKeyboard();
        EXPECT_TRUE(dialog_->isVisible());
        // No terminal was ever found here: the library reports it removed.
        removal->start(0);
        return true;
      });
  driver.Start();
  // The dialog ends as cancelled although nobody clicked: the removal poll closes it.
  EXPECT_EQ(dialog_->DoModal(), IDCANCEL);
  EXPECT_TRUE(driver.Finished());
}

// Plays a bank payment: the worker signals that the bank page is open, then blocks until the
// dialog passes on the user's confirmation. Both events are globals shared by the two threads.
class BankConfirmationTest : public WaitDialogTest {
 protected:
  BankConfirmationTest() {
    Make([this] {
      g_hBankOpened.Set();
      g_hPayConfirmed.Wait();
      // Set only after the wait, so false means that the worker is still held.
      confirmed_ = true;
      return 0;
    });
  }
  // Up to the confirmation request, through the pause.
  void UntilConfirmationAsked(Driver& driver) {
    driver.Then([&] { return Timer("paymentPause")->isActive(); })
        .Then([&] {
          // Must be read before the fast-forward below, because start(0) replaces the interval.
          EXPECT_EQ(Timer("paymentPause")->interval(), 5000);
          EXPECT_FALSE(Timer("timer1")->isActive());
          EXPECT_FALSE(Animation()->IsPlaying());
          EXPECT_EQ(Buttons(), "");
          EXPECT_EQ(dialog_->LineText(1), GbkToQString("处理中，请稍后......"));
          EXPECT_FALSE(confirmed_);
          Timer("paymentPause")->start(0);  // fast-forward the pause
          return true;
        })
        .Then([&] { return Shows(MsgDialog::IDC_CONFIRM); })
        .Then([&] {
          EXPECT_EQ(dialog_->LineText(1), GbkToQString("请确认银行完成付款！"));
          EXPECT_EQ(Buttons(), "confirm help ");
          // Confirm covers x 212 to 281 and help x 92 to 194, so 18 pixels lie between them.
          EXPECT_EQ(Item(MsgDialog::IDC_CONFIRM)->geometry(), QRect(340 - 128, 153 - 46, 69, 22));
          EXPECT_EQ(Item(MsgDialog::IDC_HELP)->geometry(), QRect(340 - 248, 153 - 46, 102, 22));
          EXPECT_FALSE(confirmed_);
          TryToCloseFromTheKeyboard();
          EXPECT_TRUE(dialog_->isVisible());
          return true;
        });
  }
  // Queued right after the click and never retried: by the next step the buttons must be gone and
  // the poll running again.
  void AfterTheClick(Driver& driver) {
    driver.Then([&] {
      EXPECT_EQ(Buttons(), "");
      EXPECT_EQ(dialog_->LineText(1), GbkToQString("处理中，请稍后......"));
      EXPECT_TRUE(Timer("timer1")->isActive());
      return true;
    });
  }
  // Written by the worker and read by the window's thread.
  std::atomic<bool> confirmed_{false};
};

TEST_F(BankConfirmationTest, ConfirmWakesTheWorkerWhichThenSucceeds) {
  Driver driver;
  UntilConfirmationAsked(driver);
  driver.Then([&] {
    SaveClientShot(*dialog_, "wait-bank-confirmation");
    QTest::mouseClick(static_cast<CGdipButton*>(Item(MsgDialog::IDC_CONFIRM)), Qt::LeftButton);
    return true;
  });
  AfterTheClick(driver);
  driver.Start();
  EXPECT_EQ(dialog_->DoModal(), IDOK);
  EXPECT_TRUE(confirmed_);
  EXPECT_TRUE(opened_.empty());
  // The dialog's poll took the bank signal, the worker the confirmation.
  EXPECT_FALSE(g_hBankOpened.WaitFor(std::chrono::milliseconds(0)));
  // A signal left set would end the wait of a later test at once. A wait of zero only asks and
  // does not block.
  EXPECT_FALSE(g_hPayConfirmed.WaitFor(std::chrono::milliseconds(0)));
}

TEST_F(BankConfirmationTest, HelpOpensTheHelpPageReportsAFailureAndConfirms) {
  openSucceeds_ = false;
  Driver driver;
  UntilConfirmationAsked(driver);
  driver.Then([&] {
    QTest::mouseClick(static_cast<CGdipButton*>(Item(MsgDialog::IDC_HELP)), Qt::LeftButton);
    return true;
  });
  AfterTheClick(driver);
  driver.Start();
  // The payment goes on even when the help page cannot be opened: the click still wakes the
  // worker.
  EXPECT_EQ(dialog_->DoModal(), IDOK);
  EXPECT_TRUE(confirmed_);
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("http://127.0.0.1:9080/help/")});
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("无法打开网址http://127.0.0.1:9080/help/")});
}

TEST_F(WaitDialogTest, WorkerNeverResumedEndsWithoutRunningItsBody) {
  // Declared outside the block so that it outlives the worker, whose body refers to it.
  std::atomic<bool> ran{false};
  {
    auto worker = BeginWorkerThread([&] {
      ran = true;
      return 0;
    });
    ASSERT_NE(worker, nullptr);
    int code = 0;
    worker->GetExitCode(code);
    EXPECT_EQ(code, CWorkerThread::STILL_ACTIVE);
  }
  EXPECT_FALSE(ran);
}

TEST_F(WaitDialogTest, WorkerReturningTheStillActiveCodeCountsAsFailed) {
  // Passed on unchanged, this code would look like a worker that is still running.
  CWorkerThread worker([] { return CWorkerThread::STILL_ACTIVE; });
  worker.Resume();
  while (!worker.HasEnded()) std::this_thread::yield();
  int code = 0;
  worker.GetExitCode(code);
  EXPECT_EQ(code, -1);
}

// A thrown error outweighs the result: 0 means success, but 0 with an exception gives the failure
// text. Results outside -2 to 1 keep the text handed in.
TEST(FirmwareUpdateText, FollowsTheUpdateResult) {
  struct Case {
    int result;
    bool thrown;
    const char* text;
  };
  const Case cases[] = {
      {0, false, "Tarvo终端固件版本升级完成，请重新插入设备生效"},
      {1, false, "Tarvo终端固件版本升级完成，听到蜂鸣声后可以正常使用"},
      {-1, false, "升级失败！！请重新插入Tarvo终端，继续升级"},
      {-2, false, "升级失败！！请重新插入Tarvo终端，继续升级"},
      {0, true, "升级失败！！请重新插入Tarvo终端，继续升级"},
      {2, false, "earlier"},
      {-3, false, "earlier"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirmwareUpdateText(c.result, c.thrown, "earlier"), c.text) << c.result;
}

TEST_F(WaitDialogTest, ArrivalWithoutATerminalWaitingForFirmwareShowsNothing) {
  testing_support::FakeTime time;
  bool sawModal = false;
  QTimer watch;
  // A modal dialog would block OnTerminalArrival, but timers still fire in its event loop. This
  // one notes the dialog and rejects it, so the test fails instead of hanging.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* dialog = dynamic_cast<QDialog*>(QApplication::activeModalWidget())) {
      sawModal = true;
      dialog->done(QDialog::Rejected);
    }
  });
  watch.start(10);
  OnTerminalArrival();
  EXPECT_FALSE(sawModal);
}

}  // namespace
