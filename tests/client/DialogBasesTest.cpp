/*
 * Checks the base classes of the client's windows and pages, the compiled-in login background, the
 * call made after a first paint, and the real message box. Small derived windows load a skin
 * bitmap, and the tests compare size, buttons and pixels with it. DoModal blocks, so whatever must
 * happen inside it is queued beforehand, by a zero timer or by a Driver, and that queued code also
 * has to end the loop. Keys and clicks then go through Qt's event delivery as a user's would.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdint>
#include <memory>
#include <vector>

#include "ClientAppFixture.h"
#include "ClientTestSupport.h"
#include "controls/CAdvEdit.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CSubDlg.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/FirstPaint.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinPixels.h"
#include "controls/SkinResource.h"
#include "support/QtWait.h"

using namespace client_test;

namespace {

// A window with one edit, which covers x 239 to 370 and y 331 to 351. The key tests type into it,
// and the drag test presses on it at (250, 340).
class SkinWindow : public CBaseDlg {
 public:
  SkinWindow(bool minBox, int background = skin::IDB_LOGIN_BACK) : CBaseDlg(130, minBox) {
    m_bmpBack = LoadSkinBitmap(background);
    edit = new CAdvEdit(this);
    edit->setGeometry(239, 331, 132, 21);
  }
  CAdvEdit* edit;
  int enters = 0;
  bool catchEnter = false;

 protected:
  bool PreTranslateMessage(QKeyEvent* event) override {
    // Returning true consumes the key before the base class sees it. Only Key_Return is caught;
    // Key_Enter, the one on the number pad, goes on to the base class.
    if (catchEnter && event->key() == Qt::Key_Return) {
      ++enters;
      return true;
    }
    return CBaseDlg::PreTranslateMessage(event);
  }
};

class Page : public CSubDlg {
 public:
  explicit Page(QWidget* parent) : CSubDlg(139, parent) { m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK); }
};

// The cast is unchecked, so the id must belong to a CGdipButton. A null result stays null, which
// the callers can test.
CGdipButton* Button(QWidget* dialog, int id) { return static_cast<CGdipButton*>(GetDlgItem(dialog, id)); }

TEST(BaseDlg, TakesItsBackgroundsSizeAndPlacesCloseAndMinimise) {
  SkinWindow window(true);
  window.show();
  EXPECT_EQ(window.size(), QSize(900, 500));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.windowTitle(), GbkToQString("Tarvo客户端"));
  EXPECT_FALSE(window.windowIcon().isNull());
  CGdipButton* close = Button(&window, IDCANCEL);
  CGdipButton* min = Button(&window, CBaseDlg::IDC_MIN);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(min, nullptr);
  // The buttons sit flush in the top right corner: 861 + 39 is the window's width of 900, and the
  // minimise button ends where this one starts, 833 + 28 = 861.
  EXPECT_EQ(close->geometry(), QRect(861, 0, 39, 20));
  EXPECT_EQ(min->geometry(), QRect(833, 0, 28, 20));
  EXPECT_TRUE(close->isVisible());
  EXPECT_EQ(close->ToolTipText(), GbkToQString("关闭"));
  EXPECT_EQ(min->ToolTipText(), GbkToQString("最小化"));
  Enter(close);
  EXPECT_EQ(close->CurrentFace(), CGdipButton::Face::AltPointed);  // its second picture under the mouse
}

TEST(BaseDlg, WithoutMinimiseOnlyCloseWhichEndsWithCancel) {
  SkinWindow window(false, skin::IDB_SYSCFG_BACK);
  // Fires once DoModal runs its event loop. The click on the close button is what ends that loop.
  QTimer::singleShot(0, &window, [&] {
    EXPECT_EQ(window.size(), QSize(360, 220));
    EXPECT_EQ(GetDlgItem(&window, CBaseDlg::IDC_MIN), nullptr);
    QTest::mouseClick(Button(&window, IDCANCEL), Qt::LeftButton);
  });
  EXPECT_EQ(window.DoModal(), IDCANCEL);
}

TEST(BaseDlg, EscapeAndEnterNeitherCloseNorConfirm) {
  SkinWindow window(true);
  QTimer::singleShot(0, &window, [&] {
    QTest::keyClick(window.edit, Qt::Key_Escape);
    QTest::keyClick(window.edit, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_TRUE(window.isVisible());
    // Shows that the filter swallows just the closing and confirming keys and not typing in
    // general.
    QTest::keyClicks(window.edit, QStringLiteral("ab"));  // other keys still reach the controls
    EXPECT_EQ(window.edit->text(), QStringLiteral("ab"));
    // Ends the loop with IDOK. Had one of the keys closed the window with IDCANCEL, the check
    // after DoModal would fail.
    window.EndDialog(IDOK);
  });
  EXPECT_EQ(window.DoModal(), IDOK);
}

TEST(BaseDlg, ADerivedWindowMayCatchEnterFirst) {
  SkinWindow window(true);
  window.catchEnter = true;
  window.show();
  QTest::keyClick(window.edit, Qt::Key_Return);
  // Escape is not caught by the derived class, so it reaches the base class, which must still keep
  // the window open.
  QTest::keyClick(window.edit, Qt::Key_Escape);
  EXPECT_EQ(window.enters, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST(BaseDlg, DraggedByItsBackgroundButNotByAControl) {
  SkinWindow window(true);
  window.move(100, 80);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Events go to the native window's handle, so Qt itself finds the child under the mouse; sent to
  // the widget, they would skip the choice between background and edit. The handle exists only
  // after show.
  QWindow* handle = window.windowHandle();
  const QPoint start = window.pos();
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(400, 200));
  QTest::mouseMove(handle, QPoint(430, 220));
  // The window moved under the mouse: the same place on the screen is now
  // back at (400, 200) in the window.
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(400, 200));
  // The mouse went from (400, 200) to (430, 220), so the window follows by 30 and 20.
  EXPECT_EQ(window.pos(), start + QPoint(30, 20));

  const QPoint moved = window.pos();
  // The edit takes this press, so the window must stay where the first drag left it.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(250, 340));  // inside the edit
  QTest::mouseMove(handle, QPoint(290, 360));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(290, 360));
  EXPECT_EQ(window.pos(), moved);
}

// The login background is compiled in twice: as the bitmap and as rows of
// pixels shown without decoding. Both must be the same picture, and the rows
// must sit where a QImage may read them with aligned loads.
TEST(SkinPixels, LoginBackgroundRowsShowTheBitmap) {
  const QImage bitmap =
      DecodeSkinImage(LoadSkinResource(skin::IDB_LOGIN_BACK, "BITMAP"), "BMP").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(bitmap.size(), QSize(900, 500));
  const QPixmap shown = LoadSkinBitmap(skin::IDB_LOGIN_BACK);
  // Both pictures are brought to RGB32 first, because QImage compares equal only in the same
  // format.
  EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32), bitmap);
  ASSERT_GE(kSkinPixelsCount, 1);
  for (int i = 0; i < kSkinPixelsCount; ++i)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(kSkinPixels[i].rows) % 64, 0u) << kSkinPixels[i].id;
}

// A window that paints over its background works on a copy: the compiled-in
// rows stay as they are for the next window.
TEST(SkinPixels, PaintingOnTheBackgroundLeavesTheRowsAlone) {
  QPixmap first = LoadSkinBitmap(skin::IDB_LOGIN_BACK);
  const QRgb before = first.toImage().pixel(10, 10);
  {
    QPainter painter(&first);
    painter.fillRect(0, 0, 20, 20, QColor(1, 2, 3));
  }
  EXPECT_EQ(first.toImage().pixel(10, 10), QColor(1, 2, 3).rgb());
  // Loads the background again: the new copy must still show the colour from before the painting.
  EXPECT_EQ(LoadSkinBitmap(skin::IDB_LOGIN_BACK).toImage().pixel(10, 10), before);
}

// Counts its paints, so a call can tell whether it came after one.
class PaintCounter : public QWidget {
 public:
  PaintCounter() { resize(200, 100); }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(FirstPaint, CallComesOnceAfterTheFirstPaint) {
  PaintCounter window;
  std::vector<int> paintsSeen;
  // Records the paint count at the time of the call, so one vector shows both how often it came
  // and whether a paint preceded it.
  CallAfterFirstPaint(&window, [&] { paintsSeen.push_back(window.paints); });
  QCoreApplication::processEvents();
  EXPECT_TRUE(paintsSeen.empty());  // not shown, not painted
  window.show();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !paintsSeen.empty(); }, "the call after the first paint"));
  EXPECT_GE(paintsSeen.front(), 1);
  // Painting again, and hiding and showing again, must not bring a second call.
  window.repaint();
  window.hide();
  window.show();
  // Three paints at least: the first show, the repaint and the second show. Waiting for them gives
  // a wrong second call time to arrive.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return window.paints >= 3; }, "two more paints"));
  QCoreApplication::processEvents();
  EXPECT_EQ(paintsSeen.size(), 1u);
}

TEST(FirstPaint, WindowGoneBeforeItsCallRanTakesTheCallWithIt) {
  bool called = false;
  {
    auto window = std::make_unique<PaintCounter>();
    CallAfterFirstPaint(window.get(), [&] { called = true; });
    // Grabbing paints the window without showing it and without running the event loop, so the
    // call is still pending when the block ends and destroys the window.
    window->grab();  // painted at once; the call waits in the queue
    ASSERT_EQ(window->paints, 1);
  }
  QCoreApplication::processEvents();
  // processEvents leaves deferred deletions alone when no event loop is running, so they are
  // delivered here by hand before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(called);
}

TEST(SubDlg, ChildPageTakesItsBackgroundsSizeAndPaintsIt) {
  SkinWindow window(true, skin::IDB_MAIN_BACK);
  window.show();
  // On the stack and declared after its parent, so the page is destroyed first and the parent does
  // not delete it a second time.
  Page page(&window);
  ASSERT_TRUE(page.Create(139, &window));
  page.move(177, 129);
  page.show();
  const QImage background = LoadSkinBitmap(skin::IDB_PAGE_BACK).toImage();
  EXPECT_EQ(page.size(), background.size());
  EXPECT_EQ(page.parentWidget(), &window);
  EXPECT_FALSE(page.isWindow());
  const QImage shown = Shown(&page);
  // Points spread over the page must show the background's own pixels, so a shifted or scaled
  // picture would be noticed.
  for (QPoint at : {QPoint(0, 0), QPoint(400, 300), QPoint(837, 565)}) {
    EXPECT_EQ(Pixel(shown, at.x(), at.y()), QColor(background.pixel(at))) << at.x();
  }
  auto* edit = new CAdvEdit(&page);
  edit->show();
  // Escape typed in a control on the page must not close the window that holds the page.
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
}

TEST(SubDlg, PopupPageRunsModallyUntilEnded) {
  class Popup : public CSubDlg {
   public:
    // Created without a parent, so it is a window of its own and can run modally, unlike the page
    // in the test before.
    Popup() : CSubDlg(231) { m_bmpBack = LoadSkinBitmap(skin::IDB_RELOAD_BACK); }
  } popup;
  QTimer::singleShot(0, &popup, [&] {
    EXPECT_TRUE(popup.isWindow());
    EXPECT_EQ(popup.size(), QSize(400, 300));
    // Escape must leave the popup open; only EndDialog ends it and gives DoModal its result.
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_TRUE(popup.isVisible());
    popup.EndDialog(IDOK);
  });
  EXPECT_EQ(popup.DoModal(), IDOK);
}

// A real box, read and answered from inside its modal loop: the buttons
// carry the Chinese labels and each returns its own answer.
TEST(ClientMessageBox, ButtonsReadInChineseAndGiveTheirAnswer) {
  // A plain TEST rather than a ClientAppTest, whose handler would answer in place of the box.
  struct Row {
    int type;
    QStringList labels;  // sorted
    QMessageBox::StandardButton click;
    int answer;
  } rows[] = {
      {MB_OK, {GbkToQString("确定")}, QMessageBox::Ok, IDOK},
      {MB_OKCANCEL, {GbkToQString("取消"), GbkToQString("确定")}, QMessageBox::Cancel, IDCANCEL},
      {MB_YESNO, {GbkToQString("否(&N)"), GbkToQString("是(&Y)")}, QMessageBox::No, IDNO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    QStringList labels;
    Driver driver;
    driver.Then([&] {
      auto* box = ActiveModal<QMessageBox>();
      // The box is not up yet; returning false makes the driver try this step again on a later
      // tick.
      if (box == nullptr) return false;
      for (QAbstractButton* button : box->buttons()) labels << button->text();
      // The order of the buttons depends on the platform's layout, so the labels are compared
      // sorted.
      labels.sort();
      QAbstractButton* answer = box->button(row.click);
      if (answer == nullptr) {
        ADD_FAILURE() << "no such button";
        // Closes the box at once, so the failure is reported without waiting for the driver's
        // time-out.
        box->reject();
      } else {
        QTest::mouseClick(answer, Qt::LeftButton);
      }
      return true;
    });
    // Must come before ClientMessageBox, which returns only after the box has been answered.
    driver.Start();
    EXPECT_EQ(ClientMessageBox(nullptr, GbkToQString("读卡失败"), row.type), row.answer);
    // Tells a box that was answered by the step from one that came back before the step was done.
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(labels, row.labels);
  }
}

}  // namespace
