// The registration dialog against the simulated application server: its
// layout, the SMS code with its countdown, the checks in their order and the
// registration the server receives. The terminal id is put into its field as
// the terminal read does; reading it from a terminal behind pcscd is in
// tests/client-load.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QtTest/QTest>
#include <map>

#include "CDlgReg.h"
#include "ClientAppFixture.h"
#include "MsgDialog.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"

using namespace client_test;

namespace {

using D = CDlgReg;

// The number and terminal id of the valid form. The SMS code has to be requested for this same
// number, or the registration check refuses it.
constexpr const char* kMobile = "13900139000";
constexpr const char* kTerminal = "0A1B2C3D4E5F";

// Keeps one dialog per test, not yet shown, so that a test can either show it and click directly
// or run it with DoModal. Each test works on the simulated server's accounts and request log
// through the members it inherits.
class RegistrationDialogTest : public AppServerClientTest {
 protected:
  // The first value is the serial number the dialog displays, the second the code the user has to
  // type.
  RegistrationDialogTest() { accounts_->SetSmsCode("000042", "a1b2c3"); }

  // Yields null when the id is unknown or the control has another type, which is why the layout
  // test checks the pointers before it uses them.
  template <class T = QWidget>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(&dialog_, id));
  }
  QLineEdit* Edit(int id) const { return Item<QLineEdit>(id); }
  void Click(int id) const { QTest::mouseClick(Item<CGdipButton>(id), Qt::LeftButton); }
  // Types as the user does: ASCII as keys, other text as an input method
  // inserts it; both pass the edit's input limit.
  void Type(int id, const char* gbk) const {
    QLineEdit* edit = Edit(id);
    edit->setFocus();
    edit->clear();
    const QString text = GbkToQString(gbk);
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(edit, text);
    } else {
      edit->insert(text);
    }
  }
  // Counts the logged requests whose body carries the code. The closing "&" makes the match end
  // with the value, so a longer code that starts with the same letters is not counted.
  std::size_t RequestsOf(const char* code) const {
    std::size_t n = 0;
    for (const auto& request : sim_->Requests())
      n += request.body.find(std::string("requestype=") + code + "&") != std::string::npos;
    return n;
  }
  // Clicks a button whose worker is expected to succeed: a failure the wait
  // dialog shows fails the test and is closed.
  void ClickExpectingSuccess(int id) const {
    Driver guard(20000);
    guard.Then([] {
      auto* wait = ActiveModal<MsgDialog>();
      // Only a visible close button marks a failure. Until then the step returns false and is
      // tried again.
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      if (!close || !close->isVisible()) return false;
      ADD_FAILURE() << "the worker failed: " << wait->LineText(1).toStdString();
      // Without this click the wait dialog would stay open and the test would hang instead of
      // failing.
      QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
      return true;
    });
    guard.Start();
    Click(id);
  }
  // Clicks a button whose worker is expected to fail; returns the failure
  // text the wait dialog showed and closes it.
  QString ClickExpectingFailure(int id) const {
    QString text;
    Driver driver(20000);
    driver.Then([&] {
      auto* wait = ActiveModal<MsgDialog>();
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      if (!close || !close->isVisible()) return false;
      // Read before the click, since the dialog may be gone once it is closed.
      text = wait->LineText(1);
      QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
      return true;
    });
    driver.Start();
    Click(id);
    EXPECT_TRUE(driver.Finished());
    return text;
  }
  // Leaves the countdown running and the button for the code hidden, so a test that needs a second
  // code has to let the countdown end first.
  void RequestSmsCode(const char* mobile) {
    Type(D::IDC_MOBILE, mobile);
    ClickExpectingSuccess(D::IDC_GET_SMS);
  }
  // A form that passes every check once the code for kMobile was requested.
  void FillValidForm() {
    Type(D::IDC_EMAIL, "shop_02@tarvo.example");
    Type(D::IDC_USERNAME, "李四商店");
    Type(D::IDC_PASSWORD, "pass-word");
    Type(D::IDC_PASSWORD2, "pass-word");
    // The field is read-only and takes no keys, so the id is set from code.
    Edit(D::IDC_POSID)->setText(QString::fromLatin1(kTerminal));
    Type(D::IDC_MOBILE, kMobile);
    Type(D::IDC_SMS_CODE, "a1b2c3");
    Type(D::IDC_ADDRESS, "南山区 科技园 1号");
    Type(D::IDC_POSTCODE, "518000");
  }
  // Every text the dialog shows, its labels and edits included.
  std::vector<QString> ShownTexts() const {
    std::vector<QString> texts;
    for (const QLabel* label : dialog_.findChildren<QLabel*>()) texts.push_back(label->text());
    for (const QLineEdit* edit : dialog_.findChildren<QLineEdit*>()) texts.push_back(edit->displayText());
    return texts;
  }

  CDlgReg dialog_;
};

// Runs on a dialog nobody has used yet, so besides the positions it pins the starting state: empty
// fields, the first city selected, no countdown and the timer at rest.
TEST_F(RegistrationDialogTest, PlacesItsFieldsAndButtonsAsTheLayoutSays) {
  dialog_.show();
  EXPECT_EQ(dialog_.size(), QSize(900, 500));
  EXPECT_EQ(Item(IDCANCEL)->pos(), QPoint(861, 0));
  EXPECT_EQ(Item(CBaseDlg::IDC_MIN)->pos(), QPoint(833, 0));
  struct Field {
    int id;
    QRect at;
    QLineEdit::EchoMode echo;
    bool readOnly;
  };
  const Field fields[] = {
      {D::IDC_EMAIL, {256, 207, 120, 20}, QLineEdit::Normal, false},
      {D::IDC_USERNAME, {256, 244, 120, 20}, QLineEdit::Normal, false},
      {D::IDC_PASSWORD, {256, 281, 120, 20}, QLineEdit::Password, false},
      {D::IDC_PASSWORD2, {256, 319, 120, 20}, QLineEdit::Password, false},
      {D::IDC_POSID, {256, 354, 120, 20}, QLineEdit::Normal, true},
      {D::IDC_MOBILE, {591, 207, 120, 20}, QLineEdit::Normal, false},
      {D::IDC_SMS_CODE, {591, 244, 60, 20}, QLineEdit::Normal, false},
      {D::IDC_ADDRESS, {591, 281, 120, 20}, QLineEdit::Normal, false},
      {D::IDC_POSTCODE, {591, 319, 120, 20}, QLineEdit::Normal, false},
  };
  for (const Field& f : fields) {
    auto* edit = Item<CAdvEdit>(f.id);
    ASSERT_NE(edit, nullptr) << f.id;
    EXPECT_EQ(edit->geometry(), f.at) << f.id;
    EXPECT_EQ(edit->echoMode(), f.echo) << f.id;
    EXPECT_EQ(edit->isReadOnly(), f.readOnly) << f.id;
    EXPECT_EQ(edit->CurrentTextColor(), QColor(Qt::white)) << f.id;
    EXPECT_TRUE(edit->text().isEmpty()) << f.id;
  }
  // The edit styles: digits only, lower case, byte limits.
  const struct {
    int id;
    const char* typed;
    const char* kept;
  } typing[] = {{D::IDC_MOBILE, "139a00-13900099", "13900139000"},
                {D::IDC_POSTCODE, "51x80001", "518000"},
                {D::IDC_SMS_CODE, "AbC123Q", "abc123"},
                {D::IDC_EMAIL, "Shop@X.cn", "Shop@X.cn"}};
  // Filtering comes before the length limit. "139a00-13900099" loses the letter and the dash,
  // leaving 13 digits, and the field keeps the first 11. "51x80001" becomes 5180001 and is cut to
  // six. The SMS field turns capitals into small letters and stops at six, while the email field
  // keeps its capitals.
  for (const auto& t : typing) {
    Edit(t.id)->setFocus();
    QTest::keyClicks(Edit(t.id), QString::fromLatin1(t.typed));
    EXPECT_EQ(Edit(t.id)->text(), QString::fromLatin1(t.kept)) << t.typed;
    Edit(t.id)->clear();
  }

  auto* city = Item<CAdvComb>(D::IDC_CITY);
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->geometry(), QRect(591, 354, 80, 20));
  std::vector<QString> cities;
  for (int i = 0; i < city->count(); ++i) cities.push_back(city->itemText(i));
  // GBK byte order of the six cities the client offers.
  const std::vector<QString> expected = {GbkToQString("南昌"), GbkToQString("宁波"), GbkToQString("青岛"),
                                         GbkToQString("深圳"), GbkToQString("厦门"), GbkToQString("重庆")};
  EXPECT_EQ(cities, expected);
  EXPECT_EQ(city->currentIndex(), 0);

  const struct {
    int id;
    QRect at;
  } buttons[] = {{D::IDC_REGISTER, {495, 408, 69, 26}},
                 {D::IDC_BACK, {407, 408, 69, 26}},
                 {D::IDC_GET_POSID, {390, 354, 41, 20}},
                 {D::IDC_GET_SMS, {665, 245, 41, 20}}};
  for (const auto& b : buttons) {
    ASSERT_NE(Item<CGdipButton>(b.id), nullptr) << b.id;
    EXPECT_EQ(Item(b.id)->geometry(), b.at) << b.id;
    EXPECT_TRUE(Item(b.id)->isVisible()) << b.id;
  }
  EXPECT_FALSE(dialog_.CountdownLabel().isVisible());
  EXPECT_FALSE(dialog_.SerialLabel().isVisible());
  EXPECT_EQ(dialog_.CountdownLabel().pos(), QPoint(655, 245));
  EXPECT_EQ(dialog_.SerialLabel().pos(), QPoint(735, 245));
  // The timer is looked up by its object name, so renaming it in the dialog breaks this test and
  // the countdown tests.
  EXPECT_EQ(dialog_.findChild<QTimer*>(QStringLiteral("timer8"))->isActive(), false);
  SaveClientShot(dialog_, "registration");
}

TEST_F(RegistrationDialogTest, SmsCodeStartsASixtySecondWaitBeforeTheNextRequest) {
  dialog_.show();
  RequestSmsCode(kMobile);
  ASSERT_EQ(RequestsOf("SMMC"), 1u);
  // The "&" on both sides ties the match to the complete field, so a longer number would not pass.
  EXPECT_NE(sim_->Requests().back().body.find(std::string("&mobiltel=") + kMobile + "&"), std::string::npos);
  const QTimer* timer = dialog_.findChild<QTimer*>(QStringLiteral("timer8"));
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  EXPECT_FALSE(Item(D::IDC_GET_SMS)->isVisible());
  EXPECT_TRUE(dialog_.CountdownLabel().isVisible());
  EXPECT_EQ(dialog_.CountdownLabel().text(), GbkToQString("60秒后再获取"));
  EXPECT_TRUE(dialog_.SerialLabel().isVisible());
  EXPECT_EQ(dialog_.SerialLabel().text(), GbkToQString("序号：000042"));
  for (const QString& text : ShownTexts()) EXPECT_FALSE(text.contains(QStringLiteral("a1b2c3"))) << "the code is never shown";
  SaveClientShot(dialog_, "registration-countdown");

  // The test clock: one call per second of the timer.
  for (int second = 1; second < 60; ++second) {
    dialog_.OnTimer(D::IDT_COUNTDOWN);
    ASSERT_EQ(dialog_.CountdownLabel().text(), GbkToQString((std::to_string(60 - second) + "秒后再获取").c_str()))
        << "after " << second << " s";
    ASSERT_FALSE(Item(D::IDC_GET_SMS)->isVisible()) << "after " << second << " s";
  }
  EXPECT_EQ(dialog_.CountdownLabel().text(), GbkToQString("1秒后再获取"));
  dialog_.OnTimer(D::IDT_COUNTDOWN);  // 60 s
  EXPECT_TRUE(Item(D::IDC_GET_SMS)->isVisible());
  EXPECT_FALSE(dialog_.CountdownLabel().isVisible());
  EXPECT_FALSE(dialog_.SerialLabel().isVisible());
  EXPECT_FALSE(timer->isActive());

  // The next code replaces the first.
  accounts_->SetSmsCode("000043", "d4e5f6");
  // Possible only now that the button is visible again. The count of 2 below covers both requests
  // of this test.
  RequestSmsCode(kMobile);
  EXPECT_EQ(dialog_.SerialLabel().text(), GbkToQString("序号：000043"));
  EXPECT_EQ(RequestsOf("SMMC"), 2u);
  EXPECT_TRUE(boxes_.empty());
}

// The panel of the background holds the fields; the countdown and the serial
// number lie inside it beside the SMS code, apart from each other, at the
// client's font, with the widest texts they take.
TEST_F(RegistrationDialogTest, CountdownAndSerialNumberLieInsideThePanel) {
  accounts_->SetSmsCode("999999", "a1b2c3");
  dialog_.show();
  RequestSmsCode(kMobile);
  ASSERT_TRUE(dialog_.CountdownLabel().isVisible());
  // Covers x from 70 to 830 and y from 186 to 386, both ends included, since QRect takes a width
  // and a height.
  const QRect panel(70, 186, 761, 201);
  // The panel is lighter than the background around it.
  const QImage back = dialog_.grab().toImage();
  // Each pair straddles one edge of the rectangle by four pixels: x 74 and 66 around the left edge
  // at 70, 826 and 834 around the right edge at 830, y 190 and 182 around the top at 186. This
  // ties the constants above to the picture actually drawn.
  for (const auto& [inside, outside] :
       {std::pair{QPoint(74, 300), QPoint(66, 300)}, std::pair{QPoint(826, 300), QPoint(834, 300)},
        std::pair{QPoint(450, 190), QPoint(450, 182)}}) {
    EXPECT_GT(back.pixelColor(inside).lightness(), back.pixelColor(outside).lightness())
        << testing::PrintToString(inside);
  }
  const QRect countdown = dialog_.CountdownLabel().geometry();
  const QRect serial = dialog_.SerialLabel().geometry();
  EXPECT_EQ(dialog_.SerialLabel().text(), GbkToQString("序号：999999"));
  // The geometry is read while the labels are visible and filled, so it reflects the texts they
  // really hold.
  EXPECT_TRUE(panel.contains(countdown)) << countdown.right();
  EXPECT_TRUE(panel.contains(serial)) << serial.right();
  EXPECT_FALSE(countdown.intersects(serial));
  EXPECT_FALSE(countdown.intersects(Edit(D::IDC_SMS_CODE)->geometry()));
  SaveScreenShot("registration-countdown-screen");
}

// Covers two kinds of refusal: one by the dialog itself, with a message box and no request, and
// one by the server, with the text in the wait dialog after a request was sent.
TEST_F(RegistrationDialogTest, RefusedSmsRequestLeavesTheButtonAndStartsNoCountdown) {
  dialog_.show();
  // Ten digits starting with 2 break both the length and the format rule. The length message
  // appears, so the length is checked first.
  Type(D::IDC_MOBILE, "2390013900");  // refused before any request
  Click(D::IDC_GET_SMS);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("手机号码长度错误，请输入11位手机号码")});
  EXPECT_EQ(RequestsOf("SMMC"), 0u);

  accounts_->FailSmsFor(kMobile);
  Type(D::IDC_MOBILE, kMobile);
  EXPECT_EQ(ClickExpectingFailure(D::IDC_GET_SMS), GbkToQString("发送短信失败"));
  // The request did go out. The failure is the server's answer, and the button must stay available
  // for another try.
  EXPECT_EQ(RequestsOf("SMMC"), 1u);
  EXPECT_TRUE(Item(D::IDC_GET_SMS)->isVisible());
  EXPECT_FALSE(dialog_.CountdownLabel().isVisible());
  EXPECT_FALSE(dialog_.findChild<QTimer*>(QStringLiteral("timer8"))->isActive());

  // Without a code no registration passes the checks.
  boxes_.clear();
  // The form contains the code the fixture set up, yet the dialog never received one for this
  // number, so there is nothing the typed code could match.
  FillValidForm();
  Click(D::IDC_REGISTER);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("短信认证不符")});
  EXPECT_EQ(RequestsOf("URGT"), 0u);
}

// Where a case breaks two fields, the message must belong to the check that runs first. With both
// email and user name empty, for example, only the email is mentioned. This pins the order of the
// checks as well as each single one.
TEST_F(RegistrationDialogTest, ChecksRunInTheirOrderAndTheFirstFailureIsShown) {
  dialog_.show();
  RequestSmsCode(kMobile);
  // Only the differences from the valid form are listed, keyed by control id.
  struct Case {
    std::map<int, const char*> typed;  // over the valid form
    const char* shown;
  };
  // The user name minimum counts GBK bytes and not characters: "李四" is two characters but four
  // bytes and passes, while "abc" has three and fails. Both four-byte names are paired with an
  // empty SMS code, so the next message proves that the name was accepted.
  const Case cases[] = {
      {{{D::IDC_EMAIL, ""}, {D::IDC_USERNAME, ""}}, "请输入电子邮件"},
      {{{D::IDC_EMAIL, "li.si@tarvo.example"}, {D::IDC_USERNAME, ""}}, "邮箱格式不正确！"},
      {{{D::IDC_EMAIL, "lisi@tarvo"}}, "邮箱格式不正确！"},
      {{{D::IDC_USERNAME, ""}, {D::IDC_PASSWORD, ""}}, "请输入用户名"},
      {{{D::IDC_USERNAME, "    "}}, "用户名不能全为空格"},
      {{{D::IDC_USERNAME, "abc"}, {D::IDC_PASSWORD, ""}}, "用户名长度不足"},
      {{{D::IDC_USERNAME, "李四"}, {D::IDC_SMS_CODE, ""}}, "请输入短信验证码"},  // 4 bytes pass
      {{{D::IDC_USERNAME, "abcd"}, {D::IDC_SMS_CODE, ""}}, "请输入短信验证码"},
      {{{D::IDC_PASSWORD, ""}, {D::IDC_PASSWORD2, ""}}, "请输入密码"},
      {{{D::IDC_PASSWORD, "12345"}, {D::IDC_PASSWORD2, "12345"}}, "密码长度不足6位"},
      {{{D::IDC_PASSWORD2, "pass-worD"}, {D::IDC_MOBILE, ""}}, "密码不一致"},
      {{{D::IDC_MOBILE, ""}, {D::IDC_POSID, ""}}, "请输入手机号码"},
      {{{D::IDC_MOBILE, "1390013900"}}, "手机号码长度错误，请输入11位手机号码"},
      {{{D::IDC_MOBILE, "23900139000"}}, "手机号码格式错误"},
      {{{D::IDC_POSID, ""}, {D::IDC_SMS_CODE, ""}}, "请获取终端ID"},
      {{{D::IDC_SMS_CODE, ""}}, "请输入短信验证码"},
      {{{D::IDC_SMS_CODE, "a1b2c4"}}, "短信认证不符"},
      // A code proves only the number it was sent to.
      {{{D::IDC_MOBILE, "13900139001"}}, "短信认证不符"},
  };
  for (const Case& c : cases) {
    // Starts every case from a complete form, so that a field broken by the case before cannot
    // trigger the wrong message.
    FillValidForm();
    for (const auto& [id, text] : c.typed) {
      // Typing would have no effect on this read-only field, so its text is set directly.
      if (id == D::IDC_POSID) {
        Edit(id)->setText(GbkToQString(text));
      } else {
        Type(id, text);
      }
    }
    boxes_.clear();
    Click(D::IDC_REGISTER);
    // Compares the whole list of boxes, so a second message after the first failure would fail the
    // case too.
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.shown)}) << c.shown;
  }
  // Checked once after all cases, since the log covers the whole test: no refused form may have
  // reached the server.
  EXPECT_EQ(RequestsOf("URGT"), 0u);
  EXPECT_TRUE(dialog_.isVisible());
}

// The server issues "AB12CD" and the field holds "ab12cd". The two differ only in case, and the
// dialog must still refuse.
TEST_F(RegistrationDialogTest, CodeComparisonIsCaseSensitiveWhileTheFieldTypesLowerCase) {
  accounts_->SetSmsCode("000044", "AB12CD");
  dialog_.show();
  RequestSmsCode(kMobile);
  FillValidForm();
  Type(D::IDC_SMS_CODE, "AB12CD");
  EXPECT_EQ(Edit(D::IDC_SMS_CODE)->text(), QStringLiteral("ab12cd"));
  Click(D::IDC_REGISTER);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("短信认证不符")});
  EXPECT_EQ(RequestsOf("URGT"), 0u);
}

// DoModal blocks until the dialog ends, so the user's actions run as driver steps inside its event
// loop. The first step waits for the dialog to be visible, the second fills and sends the form.
// The helpers called there start drivers of their own, nested in this one.
TEST_F(RegistrationDialogTest, RegistrationSendsTheFormAndTheNewAccountLogsIn) {
  int result = 0;
  Driver driver(30000);
  driver.Then([&] { return dialog_.isVisible(); }).Then([&] {
    RequestSmsCode(kMobile);
    FillValidForm();
    auto* city = Item<CAdvComb>(D::IDC_CITY);
    // Picks the city by its text and not by index, so the test does not depend on the order of the
    // list. The city number expected below belongs to this choice.
    city->setCurrentIndex(city->findText(GbkToQString("深圳")));
    ClickExpectingSuccess(D::IDC_REGISTER);
    return true;
  });
  driver.Start();
  result = dialog_.DoModal();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("注册成功")});

  const auto registrations = accounts_->Registrations();
  // Guards the access to element 0 below.
  ASSERT_EQ(registrations.size(), 1u);
  const sim::SimRegistration& r = registrations[0];
  EXPECT_EQ(r.email, "shop_02@tarvo.example");
  EXPECT_EQ(r.username, "李四商店");
  // The server receives a hash in place of the typed password.
  EXPECT_EQ(r.passwordHash, "77d093f38e338d09ee8e3aefbeb7954d");  // double MD5 of "pass-word"
  EXPECT_EQ(r.posid, kTerminal);
  EXPECT_EQ(r.nfcid, "000000000000");
  EXPECT_EQ(r.cityno, "518000-1755");
  EXPECT_EQ(r.mobiltel, kMobile);
  EXPECT_EQ(r.address, "南山区 科技园 1号");
  EXPECT_EQ(r.postcode, "518000");
  EXPECT_TRUE(sim_->Problems().empty());

  tagLoginResponse reply;
  // Logs in with the plain password through a separate HttpInterface. It succeeds only if the hash
  // stored at registration agrees with the one the login produces.
  EXPECT_NO_THROW(HttpInterface().Login(kMobile, "pass-word", reply));
  EXPECT_EQ(reply.username, "李四商店");
  EXPECT_EQ(reply.posid, kTerminal);
}

// The code is requested for the number that is already registered, so the dialog's own checks pass
// and the refusal comes from the server.
TEST_F(RegistrationDialogTest, RefusedRegistrationShowsTheServerTextAndKeepsTheInputs) {
  dialog_.show();
  RequestSmsCode("13800138000");  // the number of the fixture's account
  FillValidForm();
  // Has to follow FillValidForm, which writes kMobile into the field. With that number the code
  // would not match and nothing would be sent.
  Type(D::IDC_MOBILE, "13800138000");
  EXPECT_EQ(ClickExpectingFailure(D::IDC_REGISTER), GbkToQString("手机号已注册"));
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_EQ(Edit(D::IDC_USERNAME)->text(), GbkToQString("李四商店"));
  EXPECT_EQ(Edit(D::IDC_SMS_CODE)->text(), QStringLiteral("a1b2c3"));
  EXPECT_EQ(Edit(D::IDC_POSID)->text(), QString::fromLatin1(kTerminal));
  // The server's text appears in the wait dialog, so no separate message box may show up.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(accounts_->Registrations().empty());
}

// Leaving with Back gives IDOK, the same result as a completed registration, so a caller cannot
// tell the two apart by the return value.
TEST_F(RegistrationDialogTest, BackEndsTheDialogWithOkAndStopsWatchingDevices) {
  bool watchingBefore = false;
  Driver driver;
  driver.Then([&] { return dialog_.isVisible(); }).Then([&] {
    // Has to be read while the dialog is running, because the watching is over once DoModal has
    // returned. The value is kept in a local and checked afterwards.
    watchingBefore = dialog_.IsWatchingDevices();
    Click(D::IDC_BACK);
    return true;
  });
  driver.Start();
  EXPECT_EQ(dialog_.DoModal(), IDOK);
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(watchingBefore);
  EXPECT_FALSE(dialog_.IsWatchingDevices());
  EXPECT_EQ(RequestsOf("URGT"), 0u);
}

}  // namespace
