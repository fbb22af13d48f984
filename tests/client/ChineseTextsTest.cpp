// Texts that Qt itself supplies read Chinese, as on the Chinese desktops
// the client was made for: the edit boxes' context menu and the calendar of
// the date boxes. (The export's save dialog: SheetExportTest.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

#include "ClientAppFixture.h"
#include "ClientTestSupport.h"
#include "controls/CAdvEdit.h"
#include "controls/CAdvTime.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;

namespace {

// The texts of a menu's items, without their shortcut keys.
QStringList ItemTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  return texts;
}

TEST(ChineseTexts, EditBoxContextMenuReadsChinese) {
  Backdrop window(QColor(240, 240, 240), QSize(300, 200));
  window.move(200, 200);
  auto* edit = new CAdvEdit(&window);
  edit->setGeometry(20, 20, 160, 22);
  edit->setText(QStringLiteral("13800138000"));
  edit->selectAll();
  edit->show();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 10), edit->mapToGlobal(QPoint(30, 10)));
  QApplication::sendEvent(edit, &event);
  QMenu* menu = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                        "the context menu opens"));
  const QStringList items = ItemTexts(*menu);
  SaveScreenShot("edit-context-menu");
  menu->close();
  EXPECT_EQ(items, (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("剪切(&T)"),
                                QStringLiteral("复制(&C)"), QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                QStringLiteral("全选")}));
}

TEST(ChineseTexts, DateBoxCalendarNamesMonthsAndDaysInChinese) {
  Backdrop window(QColor(240, 240, 240), QSize(300, 260));
  auto* date = new CAdvTime(&window);
  date->setGeometry(20, 20, 120, 24);
  date->setDate(QDate(2026, 12, 17));
  date->show();
  QCalendarWidget* calendar = date->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->text(), QStringLiteral("十二月"));
  EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

}  // namespace
