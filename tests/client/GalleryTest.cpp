// Screenshots of every control in every state, for people to look at:
// written under screenshots/controls in the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QtTest/QTest>
#include <functional>

#include "ClientTestSupport.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CAdvTime.h"
#include "controls/CGdipButton.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/CNumEdit.h"
#include "controls/CPictureEx.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

using namespace client_test;

namespace {

// Lays shots out in rows with their names under them.
class Sheet {
 public:
  void Add(const QString& name, const QImage& shot) { shots_.push_back({name, shot}); }
  // Works in two passes, because the height of the sheet is known only after each shot has been
  // placed: the first loop fills places, the second paints shot i at places[i].
  QImage Render() const {
    const int pad = 12, label = 18, width = 980;
    int x = pad, y = pad, rowHeight = 0;
    std::vector<QPoint> places;
    for (const auto& [name, shot] : shots_) {
      // A cell is as wide as the wider of shot and name, measured in the font used for painting
      // below, so neighbouring names do not run into each other.
      const int w = std::max(shot.width(), QFontMetrics(GetCachedFont(12, false)).horizontalAdvance(name));
      // Shots 120 wide with shorter names start at 12, 156, 300 and so on. The seventh would end
      // at 876 + 120 = 996, past 968, so it starts a new row. The x > pad test keeps a shot that
      // is too wide for the sheet at the start of its row instead of leaving an empty row above
      // it.
      if (x + w > width - pad && x > pad) {
        x = pad;
        y += rowHeight + label + pad;
        rowHeight = 0;
      }
      places.push_back({x, y});
      x += w + 2 * pad;
      rowHeight = std::max(rowHeight, shot.height());
    }
    // The loop adds a row's height to y only when it wraps, so the last row is added here. With no
    // shots at all the sheet is still 12 + 0 + 18 + 12 = 42 pixels high.
    QImage sheet(width, y + rowHeight + label + pad, QImage::Format_RGB32);
    sheet.fill(QColor(236, 239, 243));
    QPainter p(&sheet);
    p.setFont(GetCachedFont(12, false));
    for (std::size_t i = 0; i < shots_.size(); ++i) {
      const QPoint at = places[i];
      p.drawImage(at, shots_[i].second);
      p.setPen(QColor(90, 90, 90));
      // The name hangs under its own shot, not under the tallest one in the row. It starts 2
      // pixels below and is label - 2 high, so it stays inside the 18 pixels kept for it.
      p.drawText(QRect(at.x(), at.y() + shots_[i].second.height() + 2, 300, label - 2),
                 Qt::AlignLeft | Qt::AlignTop, shots_[i].first);
    }
    return sheet;
  }

 private:
  std::vector<std::pair<QString, QImage>> shots_;
};

QString T(const char* gbk) { return GbkToQString(gbk); }

// setDown changes only how the button stands and sends no clicked signal, so a shot of the pressed
// state triggers no action. Widgets that are not buttons are left alone.
void Press(QWidget* w, bool down) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setDown(down);
}

// The controls are made with new under the backdrop, which deletes them as their Qt parent when
// the test ends.
TEST(Gallery, ButtonsInEveryState) {
  Backdrop parent(QColor(244, 246, 249), QSize(900, 600));
  Sheet sheet;
  // Each state drawn, and drawn differently from the plain one: a state
  // that looks like another is not shown at all.
  auto states = [&](const QString& name, CGdipButton* b) {
    b->show();
    const QImage normal = Shown(b);
    sheet.Add(name + T("：正常"), normal);
    Enter(b);
    const QImage pointed = Shown(b);
    sheet.Add(name + T("：指向"), pointed);
    // The pointer has not left yet, so this is the pressed look of a pointed button. That is why
    // it is compared with the pointed shot below and not with the normal one.
    Press(b, true);
    const QImage pressed = Shown(b);
    sheet.Add(name + T("：按下"), pressed);
    // Released and left before disabling, so the disabled shot, and the normal one taken again at
    // the end, carry nothing over from the mouse.
    Press(b, false);
    Leave(b);
    b->setEnabled(false);
    const QImage disabled = Shown(b);
    sheet.Add(name + T("：禁用"), disabled);
    b->setEnabled(true);
    // A fresh shot after the whole round: it fails if the pointed, pressed or disabled look
    // sticks.
    EXPECT_TRUE(Shown(b) == normal) << name.toStdString() << ": back to normal";
    EXPECT_TRUE(pointed != normal) << name.toStdString() << ": pointed";
    EXPECT_TRUE(pressed != pointed) << name.toStdString() << ": pressed";
    EXPECT_TRUE(disabled != normal) << name.toStdString() << ": disabled";
  };
  auto* start = new CGdipButton(&parent);
  SetupImageButton(*start, skin::IDP_CHECK_START, 10, 10, 12, false, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("图片按钮"), start);

  auto* login = new CGdipButton(&parent);
  login->setText(T("登录"));
  SetupImageTextButton(*login, skin::IDP_LOGIN_BUTTON, 10, 60, 13, true, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("居中文字按钮"), login);

  auto* recharge = new CGdipButton(&parent);
  // The leading spaces belong to the caption and push its words to the right, which leaves room
  // for the card picture.
  recharge->setText(T("      一卡通充值"));
  SetupImageButton(*recharge, skin::IDP_ICON_CARD, 10, 100, 12, false, QColor(48, 82, 120), QColor(21, 21, 21));
  states(T("图标文字按钮"), recharge);

  // As the recharge page has it: the caption is part of the picture.
  auto* query = new CGdipButton(&parent);
  SetupImageButton(*query, skin::IDP_BALANCE_QUERY, 10, 140, 12, false, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("页面按钮"), query);

  auto* link = new CGdipButton(&parent);
  link->setText(T("关于我们"));
  // A text link takes no picture id. The two colours are for the caption without and with the
  // pointer, and the check below relies on them being different.
  SetupTextButton(*link, 10, 180, 12, false, QColor(0, 102, 204), QColor(159, 85, 170));
  link->show();
  const QImage linkNormal = Shown(link);
  sheet.Add(T("文字链接：正常"), linkNormal);
  Enter(link);
  const QImage linkPointed = Shown(link);
  sheet.Add(T("文字链接：指向"), linkPointed);
  Leave(link);
  EXPECT_TRUE(linkPointed != linkNormal) << "the link takes its other colour when pointed at";

  auto* tab = new CGdipButton(&parent);
  SetupImageButton(*tab, skin::IDP_TAB_RECHARGE, 10, 220, 12, false, Qt::black, Qt::black);
  // The picture for the selected state has the id right after the plain one.
  tab->LoadAltImage(skin::IDP_TAB_RECHARGE + 1);
  tab->show();
  std::vector<QImage> tabStates;
  // Two shots a turn, so the index is 2 * selected + pointed: 0 plain, 1 plain pointed, 2
  // selected, 3 selected pointed. The checks after the loop rely on this order.
  for (bool selected : {false, true}) {
    tab->SetSelected(selected);
    tabStates.push_back(Shown(tab));
    sheet.Add(selected ? T("标签：选中") : T("标签：未选中"), tabStates.back());
    Enter(tab);
    tabStates.push_back(Shown(tab));
    sheet.Add(selected ? T("标签：选中指向") : T("标签：未选中指向"), tabStates.back());
    Leave(tab);
  }
  // Both shots were taken without the pointer, so only the selection can make them differ.
  EXPECT_TRUE(tabStates[0] != tabStates[2]) << "selected and not selected tabs differ";
  EXPECT_TRUE(tabStates[0] != tabStates[1]) << "a tab not selected shows the pointer";

  // A blue strip stands in for the title bar, so the clear parts of the window buttons have a
  // colour behind them. It lives on the stack but is declared after parent, so it is destroyed
  // first and takes itself off the parent's list of children.
  QWidget band(&parent);
  band.setGeometry(400, 300, 120, 20);
  // Without this a child widget does not paint its Window colour, and the backdrop would show
  // instead of the blue.
  band.setAutoFillBackground(true);
  QPalette palette = band.palette();
  palette.setColor(QPalette::Window, QColor(38, 110, 214));
  band.setPalette(palette);
  band.show();
  auto* close = new CGdipButton(&band);
  close->LoadStdImage(skin::IDP_CLOSE);
  close->LoadAltImage(skin::IDP_CLOSE_HOVER);
  close->SetAltOnHover(true);
  // The two buttons touch and end flush with the strip: 53 + 28 = 81, and 81 + 39 = 120.
  close->setGeometry(81, 0, 39, 20);
  auto* min = new CGdipButton(&band);
  min->LoadStdImage(skin::IDP_MIN);
  min->LoadAltImage(skin::IDP_MIN_HOVER);
  min->SetAltOnHover(true);
  min->setGeometry(53, 0, 28, 20);
  // The strip is already visible, and Qt keeps children added to a visible widget hidden until
  // they are shown themselves.
  close->show();
  min->show();
  for (CGdipButton* b : {close, min}) {
    const QString name = b == close ? T("关闭") : T("最小化");
    const QImage normal = Shown(b);
    sheet.Add(name + T("：正常"), normal);
    Enter(b);
    const QImage pointed = Shown(b);
    sheet.Add(name + T("：指向"), pointed);
    Press(b, true);
    sheet.Add(name + T("：按下"), Shown(b));
    Press(b, false);
    Leave(b);
    EXPECT_TRUE(pointed != normal) << name.toStdString() << ": its hover picture";
  }
  SaveShot(sheet.Render(), "buttons");
}

// There are no expectations of its own in this test: whether the states look right has to be
// judged from the saved sheet.
TEST(Gallery, EditsCombosDatesInEveryState) {
  Backdrop parent(Qt::white, QSize(600, 300));
  Sheet sheet;
  auto* name = new CAdvEdit(&parent);
  name->setGeometry(10, 10, 132, 21);
  name->SetBorderColor(QColor(132, 195, 242), QColor(240, 40, 30));
  name->SetPlaceholder(T("邮箱或手机号"));
  name->show();
  // Has to be taken before setText, since the placeholder shows only while the edit is empty.
  sheet.Add(T("编辑框：占位文字"), Shown(name));
  Enter(name);
  sheet.Add(T("编辑框：指向"), Shown(name));
  Leave(name);
  name->setText(QStringLiteral("user@example.com"));
  sheet.Add(T("编辑框：已输入"), Shown(name));

  auto* password = new CAdvEdit(&parent);
  password->setGeometry(10, 40, 132, 21);
  // The shot shows mask characters in place of the text set below.
  password->setEchoMode(QLineEdit::Password);
  password->setText(QStringLiteral("secret"));
  password->show();
  sheet.Add(T("密码框"), Shown(password));

  auto* reg = new CAdvEdit(&parent);
  reg->setGeometry(10, 70, 120, 20);
  reg->SetBackColor(QColor(137, 171, 206));
  reg->SetTextColor(Qt::white);
  reg->setText(T("张三"));
  reg->show();
  sheet.Add(T("注册编辑框"), Shown(reg));

  auto* amount = new CNumEdit(&parent);
  amount->SetExtraChar(u'-');
  amount->setGeometry(10, 100, 109, 31);
  amount->setFont(GetCachedFont(16, false));
  amount->setText(QStringLiteral("100"));
  amount->show();
  sheet.Add(T("数字编辑框"), Shown(amount));

  auto* city = new CAdvComb(&parent);
  city->setFont(GetCachedFont(12, false));
  city->addItems({T("重庆"), T("深圳"), T("绍兴")});
  city->setGeometry(200, 10, 100, 24);
  city->show();
  sheet.Add(T("下拉框：正常"), Shown(city));
  Enter(city);
  sheet.Add(T("下拉框：指向"), Shown(city));
  // Only a press, with no release, so the combo is caught while held down. A press also opens the
  // list, which hidePopup closes again before the disabled shot.
  QTest::mousePress(city, Qt::LeftButton);
  sheet.Add(T("下拉框：按下"), Shown(city));
  city->hidePopup();
  Leave(city);
  city->setEnabled(false);
  sheet.Add(T("下拉框：禁用"), Shown(city));

  auto* date = new CAdvTime(&parent);
  date->setFont(GetCachedFont(12, false));
  // A fixed format and a fixed date keep the shot the same whatever the locale or the day of the
  // run.
  date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  date->setDate(QDate(2024, 3, 5));
  date->setGeometry(200, 60, 110, 24);
  date->show();
  sheet.Add(T("日期：正常"), Shown(date));
  Enter(date);
  sheet.Add(T("日期：指向"), Shown(date));
  SaveShot(sheet.Render(), "edits_combos_dates");
}

TEST(Gallery, ListLabelsAndPictures) {
  Backdrop parent(Qt::white, QSize(940, 620));
  Sheet sheet;
  auto* list = new CMyListCtrl(&parent);
  list->setGeometry(0, 0, 520, 140);
  list->setFont(GetCachedFont(12, false));
  list->SetExtendedStyle(CMyListCtrl::LVS_EX_GRIDLINES | CMyListCtrl::LVS_EX_FULLROWSELECT);
  const char* heads[] = {"序号", "卡号", "交易时间", "金额(元)"};
  // Four columns of 130 fill the list's width of 520 exactly.
  for (int c = 0; c < 4; ++c) list->InsertColumn(c, T(heads[c]), 130);
  for (int r = 0; r < 4; ++r) {
    list->InsertItem(r, QString::number(r + 1));
    list->SetItemText(r, 1, QStringLiteral("3100%1").arg(31245678 + r));
    // arg replaces both places marked %1, so row 0 reads 2024-03-01 10:21 and row 3 reads
    // 2024-03-04 10:24.
    list->SetItemText(r, 2, QStringLiteral("2024-03-0%1 10:2%1").arg(r + 1));
    list->SetItemText(r, 3, QStringLiteral("%1.00").arg(50 * (r + 1)));
  }
  // Rows count from 0, so the second one is selected and the sheet shows both selected and plain
  // rows.
  list->selectRow(1);
  list->show();
  sheet.Add(T("列表与表头"), Shown(list));

  auto* label = new CMyStatic;
  CreateLabel(*label, T("一卡通余额：128.50元"), &parent, 10, 160, true, 15);
  label->SetTextColor(QColor(40, 48, 62));
  sheet.Add(T("标签"), Shown(label));
  auto* panel = new CMyStatic(&parent);
  panel->setGeometry(10, 200, 300, 120);
  panel->SetPanel(true);
  panel->setFont(GetCachedFont(13, false));
  panel->setText(T("  面板标签"));
  panel->show();
  sheet.Add(T("面板标签"), Shown(panel));

  for (int id : {skin::IDG_LOADING, skin::IDG_WAIT_PROGRESS}) {
    CPictureEx gif(&parent);
    // Made anew in each turn, so the picture is gone from the backdrop before the next one takes
    // the same place.
    ASSERT_TRUE(gif.LoadResource(id, "GIF"));
    gif.move(10, 340);
    gif.show();
    ASSERT_TRUE(gif.Draw());
    // Takes every fifth frame: an animation of 12 frames gives shots at 0, 5 and 10. Calling
    // OnTimer directly moves it on without waiting for the real delays, and the five calls have to
    // match the step of frame, or the names would give the wrong frame numbers.
    for (int frame = 0; frame < gif.GetFrameCount(); frame += 5) {
      sheet.Add(T("动画 %1 第%2帧").arg(id).arg(frame), Shown(&gif));
      for (int step = 0; step < 5; ++step) gif.OnTimer();
    }
  }
  for (int id : {skin::IDJ_LOAD_SUCCESS, skin::IDJ_LOAD_FAILURE}) {
    CPictureEx jpeg(&parent);
    // ASSERT leaves the test at once, so if a picture does not load, no sheet is saved.
    ASSERT_TRUE(jpeg.LoadResource(id, "JPEG"));
    jpeg.move(10, 380);
    jpeg.show();
    jpeg.Draw();
    sheet.Add(T("结果图片 %1").arg(id), Shown(&jpeg));
  }
  SaveShot(sheet.Render(), "lists_labels_pictures");
}

}  // namespace
