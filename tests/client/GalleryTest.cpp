// Screenshots of every control in every state, and of the dialog bases, for
// people to look at: written under screenshots/controls in the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QtTest/QTest>
#include <functional>

#include "ClientTestSupport.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CAdvTime.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyStatic.h"
#include "controls/CNumEdit.h"
#include "controls/CPictureEx.h"
#include "controls/CSubDlg.h"
#include "controls/ControlIds.h"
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
  QImage Render() const {
    const int pad = 12, label = 18, width = 980;
    int x = pad, y = pad, rowHeight = 0;
    std::vector<QPoint> places;
    for (const auto& [name, shot] : shots_) {
      const int w = std::max(shot.width(), QFontMetrics(GetCachedFont(12, false)).horizontalAdvance(name));
      if (x + w > width - pad && x > pad) {
        x = pad;
        y += rowHeight + label + pad;
        rowHeight = 0;
      }
      places.push_back({x, y});
      x += w + 2 * pad;
      rowHeight = std::max(rowHeight, shot.height());
    }
    QImage sheet(width, y + rowHeight + label + pad, QImage::Format_RGB32);
    sheet.fill(QColor(236, 239, 243));
    QPainter p(&sheet);
    p.setFont(GetCachedFont(12, false));
    for (std::size_t i = 0; i < shots_.size(); ++i) {
      const QPoint at = places[i];
      p.drawImage(at, shots_[i].second);
      p.setPen(QColor(90, 90, 90));
      p.drawText(QRect(at.x(), at.y() + shots_[i].second.height() + 2, 300, label - 2),
                 Qt::AlignLeft | Qt::AlignTop, shots_[i].first);
    }
    return sheet;
  }

 private:
  std::vector<std::pair<QString, QImage>> shots_;
};

QString T(const char* gbk) { return GbkToQString(gbk); }

void Press(QWidget* w, bool down) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setDown(down);
}

TEST(Gallery, ButtonsInEveryState) {
  Backdrop parent(QColor(244, 246, 249), QSize(900, 600));
  Sheet sheet;
  auto states = [&](const QString& name, CGdipButton* b) {
    b->show();
    sheet.Add(name + T("：正常"), Shown(b));
    Enter(b);
    sheet.Add(name + T("：指向"), Shown(b));
    Press(b, true);
    sheet.Add(name + T("：按下"), Shown(b));
    Press(b, false);
    Leave(b);
    b->setEnabled(false);
    sheet.Add(name + T("：禁用"), Shown(b));
    b->setEnabled(true);
  };
  auto* start = new CGdipButton(&parent);
  SetupImageButton(*start, skin::IDP_CHECK_START, 10, 10, 12, false, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("图片按钮"), start);

  auto* login = new CGdipButton(&parent);
  login->setText(T("登录"));
  SetupImageTextButton(*login, skin::IDP_LOGIN_BUTTON, 10, 60, 13, true, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("居中文字按钮"), login);

  auto* recharge = new CGdipButton(&parent);
  recharge->setText(T("      一卡通充值"));
  SetupImageButton(*recharge, skin::IDP_ICON_CARD, 10, 100, 12, false, QColor(48, 82, 120), QColor(21, 21, 21));
  states(T("图标文字按钮"), recharge);

  auto* query = new CGdipButton(&parent);
  query->setText(T("   查询余额"));
  SetupImageTextButton(*query, skin::IDP_BALANCE_QUERY, 10, 140, 12, false, QColor(40, 40, 40), QColor(40, 40, 40));
  states(T("页面按钮"), query);

  auto* link = new CGdipButton(&parent);
  link->setText(T("关于我们"));
  SetupTextButton(*link, 10, 180, 12, false, QColor(0, 102, 204), QColor(159, 85, 170));
  link->show();
  sheet.Add(T("文字链接：正常"), Shown(link));
  Enter(link);
  sheet.Add(T("文字链接：指向"), Shown(link));
  Leave(link);

  auto* tab = new CGdipButton(&parent);
  SetupImageButton(*tab, skin::IDP_TAB_RECHARGE, 10, 220, 12, false, Qt::black, Qt::black);
  tab->LoadAltImage(skin::IDP_TAB_RECHARGE + 1);
  tab->show();
  sheet.Add(T("标签：未选中"), Shown(tab));
  Enter(tab);
  sheet.Add(T("标签：未选中指向"), Shown(tab));
  Leave(tab);
  tab->SetSelected(true);
  sheet.Add(T("标签：选中"), Shown(tab));
  Enter(tab);
  sheet.Add(T("标签：选中指向"), Shown(tab));
  Leave(tab);

  QWidget band(&parent);
  band.setGeometry(400, 300, 120, 20);
  band.setAutoFillBackground(true);
  QPalette palette = band.palette();
  palette.setColor(QPalette::Window, QColor(38, 110, 214));
  band.setPalette(palette);
  band.show();
  auto* close = new CGdipButton(&band);
  close->LoadStdImage(skin::IDP_CLOSE);
  close->LoadAltImage(skin::IDP_CLOSE_HOVER);
  close->SetAltOnHover(true);
  close->setGeometry(81, 0, 39, 20);
  auto* min = new CGdipButton(&band);
  min->LoadStdImage(skin::IDP_MIN);
  min->LoadAltImage(skin::IDP_MIN_HOVER);
  min->SetAltOnHover(true);
  min->setGeometry(53, 0, 28, 20);
  close->show();
  min->show();
  for (CGdipButton* b : {close, min}) {
    const QString name = b == close ? T("关闭") : T("最小化");
    sheet.Add(name + T("：正常"), Shown(b));
    Enter(b);
    sheet.Add(name + T("：指向"), Shown(b));
    Press(b, true);
    sheet.Add(name + T("：按下"), Shown(b));
    Press(b, false);
    Leave(b);
  }
  SaveShot(sheet.Render(), "buttons");
}

TEST(Gallery, EditsCombosDatesInEveryState) {
  Backdrop parent(Qt::white, QSize(600, 300));
  Sheet sheet;
  auto* name = new CAdvEdit(&parent);
  name->setGeometry(10, 10, 132, 21);
  name->SetBorderColor(QColor(132, 195, 242), QColor(240, 40, 30));
  name->SetPlaceholder(T("邮箱或手机号"));
  name->show();
  sheet.Add(T("编辑框：占位文字"), Shown(name));
  Enter(name);
  sheet.Add(T("编辑框：指向"), Shown(name));
  Leave(name);
  name->setText(QStringLiteral("user@example.com"));
  sheet.Add(T("编辑框：已输入"), Shown(name));

  auto* password = new CAdvEdit(&parent);
  password->setGeometry(10, 40, 132, 21);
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
  QTest::mousePress(city, Qt::LeftButton);
  sheet.Add(T("下拉框：按下"), Shown(city));
  city->hidePopup();
  Leave(city);
  city->setEnabled(false);
  sheet.Add(T("下拉框：禁用"), Shown(city));

  auto* date = new CAdvTime(&parent);
  date->setFont(GetCachedFont(12, false));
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
  for (int c = 0; c < 4; ++c) list->InsertColumn(c, T(heads[c]), 130);
  for (int r = 0; r < 4; ++r) {
    list->InsertItem(r, QString::number(r + 1));
    list->SetItemText(r, 1, QStringLiteral("3100%1").arg(31245678 + r));
    list->SetItemText(r, 2, QStringLiteral("2024-03-0%1 10:2%1").arg(r + 1));
    list->SetItemText(r, 3, QStringLiteral("%1.00").arg(50 * (r + 1)));
  }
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
    ASSERT_TRUE(gif.LoadResource(id, "GIF"));
    gif.move(10, 340);
    gif.show();
    ASSERT_TRUE(gif.Draw());
    for (int frame = 0; frame < gif.GetFrameCount(); frame += 5) {
      sheet.Add(T("动画 %1 第%2帧").arg(id).arg(frame), Shown(&gif));
      for (int step = 0; step < 5; ++step) gif.OnTimer();
    }
  }
  for (int id : {skin::IDJ_LOAD_SUCCESS, skin::IDJ_LOAD_FAILURE}) {
    CPictureEx jpeg(&parent);
    ASSERT_TRUE(jpeg.LoadResource(id, "JPEG"));
    jpeg.move(10, 380);
    jpeg.show();
    jpeg.Draw();
    sheet.Add(T("结果图片 %1").arg(id), Shown(&jpeg));
  }
  SaveShot(sheet.Render(), "lists_labels_pictures");
}

class LoginLike : public CBaseDlg {
 public:
  LoginLike() : CBaseDlg(130, true) {
    m_bmpBack = LoadSkinBitmap(skin::IDB_LOGIN_BACK);
    name.setParent(this);
    name.setGeometry(239, 331, 132, 21);
    name.SetBorderColor(QColor(132, 195, 242), QColor(240, 40, 30));
    name.setFont(GetCachedFont(12, false));
    name.SetPlaceholder(T("邮箱或手机号"));
    password.setParent(this);
    password.setGeometry(417, 331, 132, 21);
    password.SetBorderColor(QColor(132, 195, 242), QColor(240, 40, 30));
    password.setEchoMode(QLineEdit::Password);
    const char* captions[] = {"登录", "注册"};
    for (int i = 0; i < 2; ++i) {
      buttons[i].setParent(this);
      buttons[i].setText(T(captions[i]));
      SetupImageTextButton(buttons[i], skin::IDP_LOGIN_BUTTON, 566 + 76 * i, 328, 13, true, QColor(40, 40, 40),
                           QColor(40, 40, 40));
    }
    const char* links[] = {"关于我们", "联系我们", "在线注册", "找回密码"};
    for (int i = 0; i < 4; ++i) {
      this->links[i].setParent(this);
      this->links[i].setText(T(links[i]));
      SetupTextButton(this->links[i], 330 + 65 * i, 398, 12, false, QColor(161, 205, 246), QColor(200, 160, 150));
    }
  }
  CAdvEdit name, password;
  CGdipButton buttons[2], links[4];
};

class PageLike : public CSubDlg {
 public:
  explicit PageLike(QWidget* parent) : CSubDlg(139, parent) { m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK); }
};

class MainLike : public CBaseDlg {
 public:
  MainLike() : CBaseDlg(129, true) {
    m_bmpBack = LoadSkinBitmap(skin::IDB_MAIN_BACK);
    const int tabs[] = {skin::IDP_TAB_RECHARGE, skin::IDP_TAB_RECORDS, skin::IDP_TAB_POINTS, skin::IDP_TAB_BUCZ,
                        skin::IDP_TAB_PAYLIFE};
    for (int i = 0; i < 5; ++i) {
      tab[i].setParent(this);
      SetupImageButton(tab[i], tabs[i], 0, 137 + 40 * i, 12, false, Qt::black, Qt::black);
      tab[i].LoadAltImage(tabs[i] + 1);
    }
    tab[0].SetSelected(true);
    const char* captions[] = {"      一卡通充值", "      手机缴费", "      固话宽带小灵通缴费", "      水电煤缴费"};
    for (int i = 0; i < 4; ++i) {
      icon[i].setParent(this);
      icon[i].setText(T(captions[i]));
      SetupImageButton(icon[i], skin::IDP_ICON_CARD + i, 20, 381 + 35 * i, 12, false, QColor(48, 82, 120),
                       QColor(21, 21, 21));
    }
    menu.setParent(this);
    SetupImageButton(menu, skin::IDP_MAIN_MENU, 918, 0, 12, false, Qt::black, Qt::black);
    notice.setParent(this);
    notice.setText(T("关于春节期间充值服务时间调整的公告"));
    SetupTextButton(notice, 118, 101, 15, true, QColor(204, 7, 4), QColor(159, 85, 170));
    CreateLabel(version, T("主程序版本：1.0.0.1 核心版本：1.0.0.1"), this, 10, 708, false, 12);
    CreateLabel(hello, T("您好：张三"), this, 182, 141, false, 15);
    page = new PageLike(this);
    page->Create(139, this);
    page->setGeometry(177, 165, 838, 530);
    page->show();
  }
  CGdipButton tab[5], icon[4], menu, notice;
  CMyStatic version, hello;
  PageLike* page;

 protected:
  void OnEraseBkgnd(QPainter& dc) override {
    CBaseDlg::OnEraseBkgnd(dc);
    dc.setPen(QColor(217, 217, 217));
    dc.drawLine(0, 342, 168, 342);
    dc.drawLine(0, 586, 168, 586);
  }
};

class ReloadLike : public CSubDlg {
 public:
  explicit ReloadLike(bool success) : CSubDlg(231) {
    m_bmpBack = LoadSkinBitmap(skin::IDB_RELOAD_BACK);
    const char* values[] = {"3100312345678", "50.00元", "12.30元", success ? "62.30元" : ""};
    for (int i = 0; i < 4; ++i) CreateLabel(label[i], T(values[i]), this, 180, 136 + 18 * i, false, 14);
    CreateLabel(result, T(success ? "充值成功" : "充值失败"), this, 180, 220, true, 15);
    picture.setParent(this);
    picture.move(success ? QPoint(77, 221) : QPoint(37, 243));
    picture.LoadResource(success ? skin::IDJ_LOAD_SUCCESS : skin::IDJ_LOAD_FAILURE, "JPEG");
    picture.Draw();
    back.setParent(this);
    back.setText(T("返回首页"));
    SetupImageTextButton(back, skin::IDP_DIALOG_BUTTON, 215, 254, 12, true, QColor(40, 40, 40), QColor(40, 40, 40));
  }
  CMyStatic label[4], result;
  CPictureEx picture;
  CGdipButton back;
};

TEST(Gallery, DialogBases) {
  {
    LoginLike login;
    login.show();
    SaveShot(login.grab().toImage(), "base_login");
    Enter(GetDlgItem(&login, IDCANCEL));
    Enter(&login.name);
    SaveShot(login.grab().toImage(), "base_login_pointed");
  }
  {
    MainLike main;
    main.show();
    SaveShot(main.grab().toImage(), "base_main_with_page");
  }
  for (bool success : {true, false}) {
    ReloadLike reload(success);
    reload.show();
    SaveShot(reload.grab().toImage(), success ? "page_popup_success" : "page_popup_failure");
  }
  const QDir dir(QStringLiteral(TARVO_SCREENSHOT_DIR));
  for (const char* name : {"base_login", "base_main_with_page", "page_popup_success"}) {
    EXPECT_GT(QImage(dir.filePath(QLatin1String(name) + QStringLiteral(".png"))).width(), 300) << name;
  }
}

}  // namespace
