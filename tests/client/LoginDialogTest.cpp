// The login dialog against the simulated application server.
#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "CDlgLogin.h"
#include "CDlgReg.h"
#include "ClientAppFixture.h"
#include "MsgDialog.h"
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "sim/appserver/SimAccountFile.h"

using namespace client_test;

namespace {

class LoginDialogTest : public AppServerClientTest {
 protected:
  // Finds a control by its id and casts it to the wanted class. The result is null when the
  // control has another class, so a test of the bare widget leaves T at its default.
  template <class T = QWidget>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(&dialog_, id));
  }
  CAdvEdit* Name() const { return Item<CAdvEdit>(CDlgLogin::IDC_LOGIN_NAME); }
  CAdvEdit* Password() const { return Item<CAdvEdit>(CDlgLogin::IDC_PASSWORD); }
  void Click(int id) const { QTest::mouseClick(Item<CGdipButton>(id), Qt::LeftButton); }
  void Type(CAdvEdit* edit, const QString& text) const {
    // Focus goes in first, as when a user enters the field, and the old text is cleared so that
    // the new one replaces it.
    edit->setFocus();
    edit->clear();
    // QTest types only ASCII keys; other text is inserted as an input method would.
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }
  // Counts the login forms that reached the server. A test can thus tell an input refused by the
  // dialog itself, with a count of 0, from one the server refused, with a count of 1.
  std::size_t Logins() const {
    std::size_t n = 0;
    for (const auto& request : sim_->Requests()) n += request.body.find("requestype=UTLG") != std::string::npos;
    return n;
  }

  // As a member it is built after the base fixture's constructor has run, and destroyed before the
  // base fixture is.
  CDlgLogin dialog_;
};

TEST_F(LoginDialogTest, PlacesItsControlsAsTheLayoutSays) {
  dialog_.show();
  EXPECT_EQ(dialog_.size(), QSize(900, 500));
  EXPECT_EQ(Name()->geometry(), QRect(239, 331, 132, 21));
  EXPECT_EQ(Password()->geometry(), QRect(417, 331, 132, 21));
  // text() returns the hint itself, so the dialog has to tell the hint from a real entry. The
  // password field has no hint.
  EXPECT_EQ(Name()->text(), GbkToQString("邮箱或手机号"));
  EXPECT_EQ(Name()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(Password()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Password()->GetPlaceholder().isEmpty());
  struct Expected {
    int id;
    const char* caption;
    QPoint at;
  };
  for (const Expected& e : {Expected{CDlgLogin::IDC_LOGIN, "登录", {566, 328}},
                            Expected{CDlgLogin::IDC_REGISTER, "注册", {642, 328}},
                            Expected{CDlgLogin::IDC_ABOUT, "关于我们", {330, 398}},
                            Expected{CDlgLogin::IDC_CONTACT, "联系我们", {395, 398}},
                            Expected{CDlgLogin::IDC_ONLINE_REG, "在线注册", {460, 398}},
                            Expected{CDlgLogin::IDC_FIND_PWD, "找回密码", {525, 398}}}) {
    auto* button = Item<CGdipButton>(e.id);
    // Stops the test here, since the lines below use the pointer.
    ASSERT_NE(button, nullptr) << e.id;
    EXPECT_EQ(button->text(), GbkToQString(e.caption)) << e.id;
    EXPECT_EQ(button->pos(), e.at) << e.id;
    EXPECT_TRUE(button->isVisible()) << e.id;
  }
  EXPECT_EQ(Item(CDlgLogin::IDC_LOGIN)->size(), QSize(58, 27));
  EXPECT_EQ(Item(CDlgLogin::IDC_REGISTER)->size(), QSize(58, 27));
  SaveClientShot(dialog_, "login");
  // The second picture shows the fields with typed text in place of the hint.
  Type(Name(), QStringLiteral("13800138000"));
  Type(Password(), QStringLiteral("secret"));
  SaveClientShot(dialog_, "login-typed");
}

TEST_F(LoginDialogTest, EmptyFieldsAreRefusedWithoutARequest) {
  dialog_.show();
  Click(CDlgLogin::IDC_LOGIN);  // the placeholder is still shown
  EXPECT_EQ(dialog_.focusWidget(), Name());
  Type(Name(), GbkToQString("邮箱或手机号"));  // typing the placeholder counts as empty
  Click(CDlgLogin::IDC_LOGIN);
  Type(Name(), QString::fromLatin1(kLoginName));
  // With a name present the check gets as far as the password, so the third box has the other text
  // and the focus moves there.
  Password()->clear();
  Click(CDlgLogin::IDC_LOGIN);
  EXPECT_EQ(dialog_.focusWidget(), Password());
  const std::vector<QString> expected = {GbkToQString("请输入邮箱或手机号"), GbkToQString("请输入邮箱或手机号"),
                                         GbkToQString("请您输入密码后再登录")};
  // Three clicks give three boxes, in order, and no login request leaves the dialog.
  EXPECT_EQ(BoxTexts(), expected);
  EXPECT_EQ(Logins(), 0u);
  EXPECT_TRUE(dialog_.isVisible());
}

TEST_F(LoginDialogTest, EnterInThePasswordLogsInAndFillsTheLoginReply) {
  Driver driver;
  // DoModal() below does not return until the dialog ends, so the inputs are given as driver steps
  // that run during it. The first step waits for the dialog to be visible.
  driver.Then([&] { return dialog_.isVisible(); }).Then([&] {
    Type(Name(), QString::fromLatin1(kLoginName));
    Type(Password(), QString::fromLatin1(kPassword));
    // A QDialog closes on Escape by default, which would end DoModal() with a cancel before the
    // login.
    QTest::keyClick(Password(), Qt::Key_Escape);  // swallowed
    EXPECT_TRUE(dialog_.isVisible());
    QTest::keyClick(Password(), Qt::Key_Return);
    return true;
  });
  driver.Start();
  EXPECT_EQ(dialog_.DoModal(), IDOK);
  EXPECT_TRUE(driver.Finished());
  // Return in the field must send one request, not a second one through a default button.
  EXPECT_EQ(Logins(), 1u);
  EXPECT_EQ(dialog_.m_strLoginName, kLoginName);
  EXPECT_EQ(dialog_.m_strPassword, kPassword);
  // The reply is kept in the application object, which outlives the dialog, while the typed name
  // and password stay in the dialog's own members.
  EXPECT_EQ(app_->m_LoginResponse.userid, "U0001");
  EXPECT_EQ(app_->m_LoginResponse.username, "张三");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(sim_->Problems().empty());
}

TEST_F(LoginDialogTest, WrongPasswordShowsTheServerTextAndKeepsTheInputs) {
  // Declared outside the driver because two later steps share it.
  MsgDialog* wait = nullptr;
  Driver driver;
  driver.Then([&] { return dialog_.isVisible(); })
      .Then([&] {
        Type(Name(), QString::fromLatin1(kLoginName));
        Type(Password(), QStringLiteral("wrong-password"));
        // The following steps therefore run while this one is still inside the click, and one of
        // them has to close the wait dialog before the click can return.
        Click(CDlgLogin::IDC_LOGIN);  // returns when the wait dialog has closed
        return true;
      })
      .Then([&] {
        wait = ActiveModal<MsgDialog>();
        // Waits for the close button and not just for the dialog, which is already open while the
        // request runs. The button shows that the failure text is in place.
        return wait != nullptr && GetDlgItem(wait, IDCANCEL)->isVisible();
      })
      .Then([&] {
        EXPECT_EQ(wait->LineText(1), GbkToQString("用户名或密码错误"));
        SaveClientShot(*wait, "login-wrong-password");
        QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(wait, IDCANCEL)), Qt::LeftButton);
        return true;
      })
      .Then([&] {
        // Closing the wait dialog takes effect a little later, so this step is retried until the
        // login dialog is the active modal one again.
        if (QApplication::activeModalWidget() != &dialog_) return false;
        EXPECT_EQ(Name()->text(), QString::fromLatin1(kLoginName));
        EXPECT_EQ(Password()->text(), QStringLiteral("wrong-password"));
        Click(IDCANCEL);  // the close button of the window
        return true;
      });
  driver.Start();
  EXPECT_EQ(dialog_.DoModal(), IDCANCEL);
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(Logins(), 1u);
  // A refused login leaves the application's login reply unfilled.
  EXPECT_TRUE(app_->m_LoginResponse.userid.empty());
}

TEST_F(LoginDialogTest, SiteLinksOpenTheirPagesAndShowTheAddressWhenThatFails) {
  dialog_.show();
  Click(CDlgLogin::IDC_ABOUT);
  Click(CDlgLogin::IDC_CONTACT);
  // From here opening fails. The first two links add no box, and the last two each show their
  // address in one.
  openSucceeds_ = false;
  Click(CDlgLogin::IDC_ONLINE_REG);
  Click(CDlgLogin::IDC_FIND_PWD);
  const std::vector<QString> pages = {QStringLiteral("http://127.0.0.1:9080/about/2014-04-10/1910.html"),
                                      QStringLiteral("http://127.0.0.1:9080/else/contact.html"),
                                      QStringLiteral("http://127.0.0.1:9080/Login/regedit.html"),
                                      QStringLiteral("http://127.0.0.1:9080/Login/password.html")};
  // An attempt is recorded whether or not it succeeds, so there are four addresses but two boxes.
  EXPECT_EQ(opened_, pages);
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{pages[2], pages[3]}));
}

TEST_F(LoginDialogTest, RegistrationHidesTheLoginDialogUntilItCloses) {
  Driver driver;
  driver.Then([&] { return dialog_.isVisible(); })
      .Then([&] {
        Type(Name(), QStringLiteral("kept@tarvo.example"));
        Click(CDlgLogin::IDC_REGISTER);
        return true;
      })
      .Then([&] { return ActiveModal<CDlgReg>() != nullptr; })
      .Then([&] {
        CDlgReg* reg = ActiveModal<CDlgReg>();
        // The login dialog is hidden but still running: its DoModal() has not returned.
        EXPECT_FALSE(dialog_.isVisible());
        EXPECT_EQ(reg->size(), QSize(900, 500));
        QTest::mouseClick(static_cast<CGdipButton*>(GetDlgItem(reg, IDCANCEL)), Qt::LeftButton);
        return true;
      })
      .Then([&] { return dialog_.isVisible() && QApplication::activeModalWidget() == &dialog_; })
      .Then([&] {
        // The name typed before registration is still there, so the dialog was hidden and shown
        // again with its inputs.
        EXPECT_EQ(Name()->text(), QStringLiteral("kept@tarvo.example"));
        Click(IDCANCEL);
        return true;
      });
  driver.Start();
  EXPECT_EQ(dialog_.DoModal(), IDCANCEL);
  EXPECT_TRUE(driver.Finished());
}

}  // namespace

namespace {

// The account that the demo's scenario gives the simulated server logs in.
TEST_F(LoginDialogTest, DemoScenarioAccountLogsIn) {
  const auto demo = sim::LoadSimAccounts(std::filesystem::path(TARVO_SOURCE_DIR) / "sim/appserver/demo-accounts.xml");
  // Guards the uses of demo[0] below, and fixes that the demo has a single account.
  ASSERT_EQ(demo.size(), 1u);
  // Added to the running server's accounts, so the login goes the normal way over a request.
  accounts_->AddAccount(demo[0]);
  Driver driver;
  driver.Then([&] { return dialog_.isVisible(); }).Then([&] {
    Type(Name(), QString::fromStdString(demo[0].loginName));
    Type(Password(), QString::fromStdString(demo[0].password));
    Click(CDlgLogin::IDC_LOGIN);
    return true;
  });
  driver.Start();
  EXPECT_EQ(dialog_.DoModal(), IDOK);
  EXPECT_EQ(app_->m_LoginResponse.username, "演示用户");
  // The id is compared with the loaded file, while the name is a GBK literal and so also checks
  // the conversion of the file's text.
  EXPECT_EQ(app_->m_LoginResponse.userid, demo[0].userid);
}

}  // namespace
