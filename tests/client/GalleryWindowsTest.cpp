// Screenshots of the dialog bases dressed as the client's windows, written
// under screenshots/controls in the build tree.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "ClientTestSupport.h"
#include "controls/CAdvEdit.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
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

QString T(const char* gbk) { return GbkToQString(gbk); }

// The controls are members with the dialog as their Qt parent. Members are destroyed before the
// base class, and each takes itself off the parent on the way, so Qt does not delete them a second
// time.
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
      // Puts the buttons at x = 566 and 642.
      SetupImageTextButton(buttons[i], skin::IDP_LOGIN_BUTTON, 566 + 76 * i, 328, 13, true, QColor(40, 40, 40),
                           QColor(40, 40, 40));
    }
    const char* links[] = {"关于我们", "联系我们", "在线注册", "找回密码"};
    for (int i = 0; i < 4; ++i) {
      // The local array of captions hides the member of the same name, so the buttons need this->.
      this->links[i].setParent(this);
      // The caption comes before SetupTextButton because that call takes the button's size from
      // it.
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
    // Listed from top to bottom. Each id needs its selected picture at id + 1, which the loop
    // loads as the second one.
    const int tabs[] = {skin::IDP_TAB_RECHARGE, skin::IDP_TAB_RECORDS, skin::IDP_TAB_POINTS, skin::IDP_TAB_BUCZ,
                        skin::IDP_TAB_PAYLIFE};
    for (int i = 0; i < 5; ++i) {
      tab[i].setParent(this);
      // Tabs start 40 apart, at y = 137, 177, 217, 257 and 297.
      SetupImageButton(tab[i], tabs[i], 0, 137 + 40 * i, 12, false, Qt::black, Qt::black);
      tab[i].LoadAltImage(tabs[i] + 1);
    }
    // Just one tab is selected, and the test later clears this one to see the window change.
    tab[0].SetSelected(true);
    const char* captions[] = {"      一卡通充值", "      手机缴费", "      固话宽带小灵通缴费", "      水电煤缴费"};
    for (int i = 0; i < 4; ++i) {
      icon[i].setParent(this);
      icon[i].setText(T(captions[i]));
      // Counts on four icon ids in a row, in the same order as the captions. The rows start at y =
      // 381, 416, 451 and 486, between the two lines drawn in OnEraseBkgnd.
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
    // Covers x from 177 to 1015 and y from 165 to 695: right of the tab column, whose lines end at
    // 168, and above the version label at 708.
    page->setGeometry(177, 165, 838, 530);
    page->show();
  }
  CGdipButton tab[5], icon[4], menu, notice;
  CMyStatic version, hello;
  // Made with new and not deleted by this class; the dialog is handed to it as its parent.
  PageLike* page;

 protected:
  // The base class paints first, since its background would cover lines drawn before it. The lines
  // set the icon rows off from the tabs above and from what lies below.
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
    // The last value is the sum of the two before it, 50.00 + 12.30 = 62.30, and stays empty when
    // the recharge failed.
    const char* values[] = {"3100312345678", "50.00元", "12.30元", success ? "62.30元" : ""};
    // Rows are 18 apart, from y = 136 to 190, which leaves the result line at 220 clear.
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

// Saves `image` and reads the file back: the screenshot is really there.
void SaveAndReadBack(const QImage& image, const char* name) {
  SaveShot(image, name);
  // The path is put together again from the screenshot directory, the name and .png, so it has to
  // agree with where SaveShot writes.
  const QImage saved(QDir(QStringLiteral(TARVO_SCREENSHOT_DIR)).filePath(QLatin1String(name) + QStringLiteral(".png")));
  // PNG loses nothing, so the pixels can be compared exactly. Both sides are brought to one format
  // first, as the file may load in another one than the grab had. A file that is missing or
  // unreadable gives a null image, which fails here.
  EXPECT_TRUE(saved.convertToFormat(QImage::Format_RGB32) == image.convertToFormat(QImage::Format_RGB32)) << name;
}

// Each window lives in its own block and is destroyed before the next one is shown.
TEST(GalleryWindows, DialogBasesDressedAsTheClientsWindows) {
  {
    LoginLike login;
    login.show();
    const QImage plain = login.grab().toImage();
    SaveAndReadBack(plain, "base_login");
    // Neither widget is left again, so the one grab below shows both of them pointed at.
    Enter(GetDlgItem(&login, IDCANCEL));
    Enter(&login.name);
    const QImage pointed = login.grab().toImage();
    EXPECT_TRUE(pointed != plain) << "the close button and the edit show the pointer";
    SaveAndReadBack(pointed, "base_login_pointed");
  }
  {
    MainLike main;
    main.show();
    const QImage shot = main.grab().toImage();
    SaveAndReadBack(shot, "base_main_with_page");
    // The selected tab shows its other picture.
    main.tab[0].SetSelected(false);
    // Nothing but the selection changed since the first grab, so any difference comes from the
    // tab.
    EXPECT_TRUE(main.grab().toImage() != shot) << "the selected tab looks selected";
  }
  QImage popups[2];
  for (bool success : {true, false}) {
    ReloadLike reload(success);
    reload.show();
    // Indexed by the bool: 1 holds success, 0 holds failure.
    popups[success] = reload.grab().toImage();
    SaveAndReadBack(popups[success], success ? "page_popup_success" : "page_popup_failure");
  }
  EXPECT_TRUE(popups[0] != popups[1]) << "success and failure look different";
}

}  // namespace
