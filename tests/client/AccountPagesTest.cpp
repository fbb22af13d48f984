// The profile page and the password page against the simulated application
// server: layout, the lists of the directory, the checks in their order, and
// what the server receives and keeps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QtTest/QTest>
#include <filesystem>
#include <map>

#include "ClientAppFixture.h"
#include "ClientMessages.h"
#include "MsgDialog.h"
#include "controls/CAdvComb.h"
#include "controls/CAdvEdit.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"
#include "pages/CDlgModify.h"
#include "pages/CDlgUserInfo.h"
#include "sim/appserver/SimAccountFile.h"
#include "support/QtWait.h"

using namespace client_test;
using testing_support::WaitUntil;

namespace {

using P = CDlgUserInfo;
using M = CDlgModify;

// Stands in for the main window: notes the private messages posted to it.
class MessageRecorder : public QWidget {
 public:
  // Message numbers in arrival order. The list has no lock; Qt delivers posted events on the
  // widget's own thread, which is also the one the test body reads it from.
  std::vector<int> messages;

 protected:
  bool event(QEvent* event) override {
    // The type has to match before the static_cast below, which checks nothing itself. Returning
    // true marks the event as handled, so it doesn't reach QWidget.
    if (event->type() == ClientMessageEvent::EventType()) {
      messages.push_back(static_cast<ClientMessageEvent*>(event)->Message());
      return true;
    }
    return QWidget::event(event);
  }
};

// Common to both pages: typing, clicking, the workers behind the wait dialog.
class AccountPageTest : public AppServerClientTest {
 protected:
  // Replaces the box's contents. Plain ASCII is sent key by key, so the box's input rules see each
  // character. QTest::keyClicks cannot carry Chinese characters, so text with even one of them
  // goes in whole through insert(). An empty string sends no keys and leaves the box cleared.
  static void Type(QLineEdit* edit, const char* gbk) {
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
  // The cast is unchecked, so the caller must pass a real button. The click is delivered
  // synchronously: whatever the button's handler does, including running a modal dialog, happens
  // before this returns.
  static void Click(QWidget* button) { QTest::mouseClick(static_cast<QAbstractButton*>(button), Qt::LeftButton); }
  std::size_t RequestsOf(const char* code) const {
    std::size_t n = 0;
    // The trailing "&" keeps a code from matching a longer one that begins with it. Each request
    // adds 0 or 1, however often the text occurs in its body.
    for (const auto& request : sim_->Requests())
      n += request.body.find(std::string("requestype=") + code + "&") != std::string::npos;
    return n;
  }
  // Clicks a button whose worker is expected to succeed.
  static void ClickExpectingSuccess(QWidget* button) {
    // The guard is started before the click because the click does not return while a modal wait
    // dialog runs. On success its step never returns true, so Finished() is not checked here,
    // unlike in ClickExpectingFailure.
    Driver guard(20000);
    guard.Then([] {
      auto* wait = ActiveModal<MsgDialog>();
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      // A visible close button on the wait dialog is what counts as a failed worker. Until then
      // the step returns false and is tried again; the same holds when no wait dialog is the
      // active modal window, since close is then null.
      if (!close || !close->isVisible()) return false;
      ADD_FAILURE() << "the worker failed: " << wait->LineText(1).toStdString();
      // Closing the dialog after recording the failure lets the blocked click return, so the test
      // ends with a message instead of hanging.
      QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
      return true;
    });
    guard.Start();
    Click(button);
  }
  // Clicks a button whose worker is expected to fail; returns the text the
  // wait dialog showed, after closing it.
  static QString ClickExpectingFailure(QWidget* button) {
    // Filled by the driver's step while Click below is still running; it stays empty if no failure
    // is ever shown.
    QString text;
    Driver driver(20000);
    driver.Then([&] {
      auto* wait = ActiveModal<MsgDialog>();
      QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
      if (!close || !close->isVisible()) return false;
      // Read the text before the click, since the click closes the dialog it comes from.
      text = wait->LineText(1);
      QTest::mouseClick(static_cast<CGdipButton*>(close), Qt::LeftButton);
      return true;
    });
    driver.Start();
    Click(button);
    // Without this, a worker that unexpectedly succeeded would show up only as an empty returned
    // text.
    EXPECT_TRUE(driver.Finished());
    return text;
  }
  // Logs in as the library does for the main window and keeps the reply.
  void LogIn(const std::string& name, const std::string& password) {
    // The reply goes into a local first, so a login that throws leaves the application's stored
    // reply as it was. The ASSERT then leaves only this helper, and the calling test carries on.
    tagLoginResponse reply;
    ASSERT_NO_THROW(HttpInterface().Login(name, password, reply));
    app_->m_LoginResponse = reply;
  }
};

// ---------------------------------------------------------------- profile

class ProfilePageTest : public AccountPageTest {
 protected:
  ProfilePageTest() {
    // The last two values are the province and city codes: 5100 is 广东省 and 1755 is 深圳, as the save
    // test confirms on the server's side.
    accounts_->AddAccount({"shop-gd", "gd-pass-1", "U0002", "王五", "P0002", "N0002", "wangwu@tarvo.example",
                           "13700137000", "0755-12345678", "福田区 1号", "518000", "5100", "1755"});
  }
  // The page shows the login reply, so a test must set app_->m_LoginResponse, by LogIn or by hand,
  // before calling this. That is why the page is not created in the constructor.
  void Open() {
    page_ = std::make_unique<CDlgUserInfo>();
    page_->Create(P::IDD, nullptr);
    page_->show();
  }
  QWidget* Item(int id) const { return GetDlgItem(page_.get(), id); }
  // Unchecked cast, valid only for the ids of text boxes. List() uses dynamic_cast instead and
  // gives null for a control of another type.
  QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(Item(id)); }
  CAdvComb* List(int id) const { return dynamic_cast<CAdvComb*>(Item(id)); }
  static std::vector<QString> Items(const QComboBox* list) {
    std::vector<QString> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i));
    return items;
  }
  // Selects by exact text, so a missing entry fails here with its name. Changing the province this
  // way also makes the page refill its city list. A failed ASSERT returns from this helper only.
  void Choose(int id, const char* gbk) const {
    const int index = List(id)->findText(GbkToQString(gbk));
    ASSERT_GE(index, 0) << gbk;
    List(id)->setCurrentIndex(index);
  }
  // A form that passes every check.
  void FillValidForm() const {
    // Name and e-mail are left out because their boxes are read-only. The province is chosen
    // before the city, as a change of province replaces the city list and drops the earlier
    // choice.
    Type(Edit(P::IDC_TEL), "0755-87654321");
    Type(Edit(P::IDC_MOBILE), "13600136000");
    Type(Edit(P::IDC_POSTCODE), "518001");
    Type(Edit(P::IDC_ADDRESS), "南山区 科技园 2号");
    Choose(P::IDC_PROVINCE, "广东省");
    Choose(P::IDC_CITY, "深圳");
  }

  std::unique_ptr<CDlgUserInfo> page_;
};

// The placeholder and 16 cities in GBK byte order, which for common characters follows pinyin: 潮州
// (Chaozhou) comes first and 珠海 (Zhuhai) last. Sorting by Unicode value would put 东莞 ahead of 潮州.
const std::vector<const char*> kGuangdong = {"--请选择--", "潮州", "东莞", "佛山", "广州", "惠州", "江门", "茂名", "梅州",
                                             "汕头",       "韶关", "深圳", "顺德", "湛江", "肇庆", "中山", "珠海"};

std::vector<QString> Texts(const std::vector<const char*>& gbk) {
  std::vector<QString> texts;
  for (const char* t : gbk) texts.push_back(GbkToQString(t));
  return texts;
}

TEST_F(ProfilePageTest, ShowsTheLoginReplyWithItsProvinceAndCitySelected) {
  LogIn("shop-gd", "gd-pass-1");
  Open();
  EXPECT_EQ(page_->size(), QSize(838, 566));
  const struct {
    int id;
    QRect at;
    const char* text;
    bool readOnly;
  } boxes[] = {{P::IDC_NAME, {123, 123, 95, 22}, "王五", true},
               {P::IDC_TEL, {123, 233, 195, 22}, "0755-12345678", false},
               {P::IDC_MOBILE, {123, 271, 195, 22}, "13700137000", false},
               {P::IDC_EMAIL, {123, 307, 195, 22}, "wangwu@tarvo.example", true},
               {P::IDC_ADDRESS, {123, 343, 295, 22}, "福田区 1号", false},
               {P::IDC_POSTCODE, {123, 381, 95, 22}, "518000", false}};
  for (const auto& b : boxes) {
    // Confirms the control's type before Edit() casts it without a check in the lines below.
    ASSERT_NE(dynamic_cast<CAdvEdit*>(Item(b.id)), nullptr) << b.id;
    EXPECT_EQ(Item(b.id)->geometry(), b.at) << b.id;
    EXPECT_EQ(Edit(b.id)->text(), GbkToQString(b.text)) << b.id;
    EXPECT_EQ(Edit(b.id)->isReadOnly(), b.readOnly) << b.id;
  }
  ASSERT_NE(List(P::IDC_PROVINCE), nullptr);
  ASSERT_NE(List(P::IDC_CITY), nullptr);
  EXPECT_EQ(Item(P::IDC_PROVINCE)->geometry(), QRect(123, 162, 95, 22));
  EXPECT_EQ(Item(P::IDC_CITY)->geometry(), QRect(123, 200, 95, 22));
  const QComboBox* provinces = List(P::IDC_PROVINCE);
  // The placeholder plus 28 provinces, so index 28 below is the last entry. 重庆市 ends the list
  // because GBK files 重 under its reading "zhong", not "chong".
  ASSERT_EQ(provinces->count(), 29);
  EXPECT_EQ(provinces->itemText(0), GbkToQString("--请选择--"));
  EXPECT_EQ(provinces->itemText(1), GbkToQString("安徽省"));  // GBK byte order
  EXPECT_EQ(provinces->itemText(28), GbkToQString("重庆市"));
  EXPECT_EQ(provinces->currentText(), GbkToQString("广东省"));
  // The city list must already be narrowed to the province from the reply, without the user
  // choosing anything.
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts(kGuangdong));
  EXPECT_EQ(List(P::IDC_CITY)->currentText(), GbkToQString("深圳"));

  const struct {
    const char* text;
    int y;
    int height;
  } labels[] = {{"个人资料:", 23, 19}, {"真实姓名:", 123, 15}, {"所在省:", 162, 15},  {"所在城市:", 200, 15},
                {"电话:", 233, 15},    {"手机号码:", 271, 15}, {"电子邮箱:", 307, 15}, {"地址:", 343, 15},
                {"邮编:", 381, 15}};
  for (const auto& l : labels) {
    const CMyStatic* found = nullptr;
    // The labels are found by their text rather than by an id, so a changed caption fails as a
    // missing label.
    for (const CMyStatic* label : page_->findChildren<CMyStatic*>())
      if (label->text() == GbkToQString(l.text)) found = label;
    ASSERT_NE(found, nullptr) << l.text;
    EXPECT_EQ(found->pos(), QPoint(23, l.y)) << l.text;
    EXPECT_EQ(found->font().pixelSize(), l.height) << l.text;
    EXPECT_EQ(found->palette().color(QPalette::WindowText), QColor(56, 56, 56)) << l.text;
  }
  const struct {
    int id;
    const char* caption;
    QPoint at;
  } buttons[] = {{P::IDC_SAVE, "保存", {100, 450}}, {P::IDC_BACK, "返回", {200, 450}}};
  for (const auto& b : buttons) {
    auto* button = dynamic_cast<CGdipButton*>(Item(b.id));
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text(), GbkToQString(b.caption));
    EXPECT_EQ(button->pos(), b.at);
  }
  // The panel behind the heading.
  const QImage shown = page_->grab().toImage();
  // Two samples in one column: the panel's light grey at y = 40 and a darker grey near the top
  // edge at y = 2.
  EXPECT_EQ(shown.pixelColor(400, 40), QColor(248, 248, 248));
  EXPECT_EQ(shown.pixelColor(400, 2), QColor(219, 219, 219));
  SaveClientShot(*page_, "profile");
}

TEST_F(ProfilePageTest, ChoosingAProvinceFillsItsCitiesInGbkOrder) {
  // A reply without province or city makes the page start on the placeholder in both lists.
  app_->m_LoginResponse = {};
  app_->m_LoginResponse.username = "无省市";
  Open();
  EXPECT_EQ(List(P::IDC_PROVINCE)->currentText(), GbkToQString("--请选择--"));
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts({"--请选择--"}));

  Choose(P::IDC_PROVINCE, "广东省");
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts(kGuangdong));
  EXPECT_EQ(List(P::IDC_CITY)->currentIndex(), 0);
  // Moves the city off index 0 first; otherwise the check after the next change of province could
  // not tell a reset selection from an untouched one.
  Choose(P::IDC_CITY, "佛山");
  Choose(P::IDC_PROVINCE, "北京市");
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts({"--请选择--", "北京"}));
  EXPECT_EQ(List(P::IDC_CITY)->currentIndex(), 0);
  Choose(P::IDC_PROVINCE, "--请选择--");
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts({"--请选择--"}));
}

TEST_F(ProfilePageTest, SaveChecksRunInTheirOrder) {
  app_->m_LoginResponse = {};
  Open();
  struct Case {
    std::map<int, const char*> typed;  // over the valid form; lists are chosen
    const char* shown;
  };
  // Cases with two faults fix the order: the message shown belongs to the check that runs first. A
  // postcode of the wrong length (51800) is reported before an empty address, but an empty
  // postcode only after the address. "010-1234567" passes the telephone checks, so the empty
  // mobile number is reported instead.
  const Case cases[] = {
      {{{P::IDC_TEL, ""}, {P::IDC_MOBILE, ""}}, "电话号码不能为空！"},
      {{{P::IDC_TEL, "075587654321"}}, "电话号码格式错误,格式(010-12345678)"},
      {{{P::IDC_TEL, "755-87654321"}}, "电话号码区号错误,格式(0310)"},
      {{{P::IDC_TEL, "0755-876543"}}, "电话号码长度错误"},
      {{{P::IDC_TEL, "010-1234567"}, {P::IDC_MOBILE, ""}}, "手机号码不能为空！"},
      {{{P::IDC_MOBILE, "1360013600"}}, "手机号码长度错误，请输入11位手机号码"},
      {{{P::IDC_MOBILE, "23600136000"}}, "手机号码格式错误"},
      {{{P::IDC_POSTCODE, "51800"}, {P::IDC_ADDRESS, ""}}, "邮政编码格式错误，请输入6位邮政编码"},
      {{{P::IDC_ADDRESS, "   "}, {P::IDC_POSTCODE, ""}}, "地址不能全为空格"},
      {{{P::IDC_ADDRESS, ""}, {P::IDC_POSTCODE, ""}}, "地址不能为空！"},
      {{{P::IDC_POSTCODE, ""}, {P::IDC_PROVINCE, "--请选择--"}}, "邮编不能为空！"},
      {{{P::IDC_PROVINCE, "--请选择--"}}, "所在省不能为空！"},
      {{{P::IDC_CITY, "--请选择--"}}, "所在城市不能为空！"},
  };
  for (const Case& c : cases) {
    // Restores the whole form on each pass, so a fault from the previous case cannot hide the one
    // under test.
    FillValidForm();
    // The province first: choosing one refills the city list.
    for (int id : {int(P::IDC_PROVINCE), int(P::IDC_CITY)})
      if (c.typed.count(id)) Choose(id, c.typed.at(id));
    // The two lists are skipped because they were set above and Type() works on text boxes only.
    for (const auto& [id, text] : c.typed)
      if (id != P::IDC_PROVINCE && id != P::IDC_CITY) Type(Edit(id), text);
    // Drops the boxes of earlier cases. The comparison below then also proves that exactly one
    // message appeared, so checking stops at the first fault.
    boxes_.clear();
    Click(Item(P::IDC_SAVE));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.shown)}) << c.shown;
  }
  // Counted once after all the cases: no refused form may have reached the server.
  EXPECT_EQ(RequestsOf("XGJBZL"), 0u);
}

// The demo's account lives in Chongqing: its login reply names the province
// and the city by their codes, which the page shows as the chosen items, and
// a save without changes sends the same codes back.
TEST_F(ProfilePageTest, DemoAccountShowsItsProvinceAndCityAndSavesThemUnchanged) {
  const auto demo = sim::LoadSimAccounts(std::filesystem::path(TARVO_SOURCE_DIR) / "sim/appserver/demo-accounts.xml");
  // The code below uses demo[0], so a file with no account must stop the test here.
  ASSERT_EQ(demo.size(), 1u);
  accounts_->AddAccount(demo[0]);
  LogIn(demo[0].loginName, demo[0].password);
  EXPECT_EQ(app_->m_LoginResponse.provincename, "重庆市");
  EXPECT_EQ(app_->m_LoginResponse.cityname, "重庆");
  Open();
  EXPECT_EQ(List(P::IDC_PROVINCE)->currentText(), GbkToQString("重庆市"));
  EXPECT_EQ(Items(List(P::IDC_CITY)), Texts({"--请选择--", "重庆"}));
  EXPECT_EQ(List(P::IDC_CITY)->currentText(), GbkToQString("重庆"));
  SaveClientShot(*page_, "profile-demo-account");

  ClickExpectingSuccess(Item(P::IDC_SAVE));
  EXPECT_TRUE(boxes_.empty());
  const std::optional<sim::AppAccount> saved = accounts_->Account(demo[0].userid);
  ASSERT_TRUE(saved.has_value());
  // The login reply was checked by names, the saved account is checked by codes; together they
  // show the page maps 重庆市 and 重庆 back to 4000 and 1123.
  EXPECT_EQ(saved->provinceid, "4000");
  EXPECT_EQ(saved->cityid, "1123");
}

TEST_F(ProfilePageTest, SaveSendsTheProfileAsEnteredAndKeepsItAfterARefusal) {
  LogIn("shop-gd", "gd-pass-1");
  Open();
  FillValidForm();
  ClickExpectingSuccess(Item(P::IDC_SAVE));
  EXPECT_TRUE(boxes_.empty());
  const std::optional<sim::AppAccount> saved = accounts_->Account("U0002");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->tel, "0755-87654321");
  EXPECT_EQ(saved->mobiltel, "13600136000");
  // The lists were set by name, yet the server receives codes: 广东省 becomes 5100 and 深圳 becomes
  // 1755.
  EXPECT_EQ(saved->provinceid, "5100");
  EXPECT_EQ(saved->cityid, "1755");
  EXPECT_EQ(saved->address, "南山区 科技园 2号");
  EXPECT_EQ(saved->postcode, "518001");
  EXPECT_EQ(saved->email, "wangwu@tarvo.example") << "the e-mail address is not sent";
  EXPECT_TRUE(sim_->Problems().empty());
  // The login reply keeps the values of the login.
  EXPECT_EQ(app_->m_LoginResponse.tel, "0755-12345678");

  // From here the server answers with this error code, and the page must show the matching text in
  // the wait dialog.
  sim_->SetFault(sim::AppFault::ErrorCode, "000013");
  Type(Edit(P::IDC_ADDRESS), "罗湖区 3号");
  EXPECT_EQ(ClickExpectingFailure(Item(P::IDC_SAVE)), GbkToQString("用户名或密码错误"));
  EXPECT_EQ(Edit(P::IDC_ADDRESS)->text(), GbkToQString("罗湖区 3号"));
  // This is the number from the earlier save. The stored login reply still holds 0755-12345678, so
  // a page that reloaded from it after the refusal would fail here.
  EXPECT_EQ(Edit(P::IDC_TEL)->text(), QStringLiteral("0755-87654321"));
}

TEST_F(ProfilePageTest, BoxesTakeOnlyWhatTheirRulesAllow) {
  app_->m_LoginResponse = {};
  Open();
  const struct {
    int id;
    const char* typed;
    // Traced: "0755-8765-4321a" loses its second "-" and the "a", leaving 13 characters.
    // "136-0013600099" has 14 and loses the last. "5180012" has 7 and is cut to 6.
    const char* kept;
  } cases[] = {{P::IDC_TEL, "0755-8765-4321a", "0755-87654321"},  // digits, one "-", 13 bytes
               {P::IDC_MOBILE, "136-0013600099", "136-001360009"},
               {P::IDC_POSTCODE, "5180012", "518001"}};
  for (const auto& c : cases) {
    Edit(c.id)->setFocus();
    Edit(c.id)->clear();
    QTest::keyClicks(Edit(c.id), QString::fromLatin1(c.typed));
    EXPECT_EQ(Edit(c.id)->text(), QString::fromLatin1(c.kept)) << c.typed;
  }
  // Three characters of two bytes each just fill the limit of 6, so length is counted in GBK
  // bytes. Type() inserts this text whole instead of sending keys.
  Type(Edit(P::IDC_POSTCODE), "邮编码");  // 6 bytes
  EXPECT_EQ(Edit(P::IDC_POSTCODE)->text(), GbkToQString("邮编码"));
  Edit(P::IDC_NAME)->setFocus();
  QTest::keyClicks(Edit(P::IDC_NAME), QStringLiteral("x"));
  QTest::keyClicks(Edit(P::IDC_EMAIL), QStringLiteral("x"));
  // Both boxes began empty because of the blank reply, so any text here would mean a read-only box
  // took the key.
  EXPECT_TRUE(Edit(P::IDC_NAME)->text().isEmpty());
  EXPECT_TRUE(Edit(P::IDC_EMAIL)->text().isEmpty());
}

// ---------------------------------------------------------------- password

class PasswordPageTest : public AccountPageTest {
 protected:
  PasswordPageTest() {
    // The page is created before each test body runs; unlike the profile page, it needs no login
    // reply set first.
    page_.Create(M::IDD, nullptr);
    page_.show();
  }
  QLineEdit* Box(int id) const { return static_cast<QLineEdit*>(GetDlgItem(&page_, id)); }
  QWidget* Submit() const { return GetDlgItem(&page_, M::IDC_SUBMIT); }
  void Enter(const char* oldPassword, const char* newPassword, const char* confirmation) const {
    Type(Box(M::IDC_OLD_PASSWORD), oldPassword);
    Type(Box(M::IDC_NEW_PASSWORD), newPassword);
    Type(Box(M::IDC_CONFIRM), confirmation);
  }
  std::vector<QString> Contents() const {
    return {Box(M::IDC_OLD_PASSWORD)->text(), Box(M::IDC_NEW_PASSWORD)->text(), Box(M::IDC_CONFIRM)->text()};
  }
  // Tries a real login and discards the reply, leaving the application's stored one alone. Only
  // MyRunTimeError counts as a refusal; any other exception escapes and fails the test.
  static bool LogsIn(const char* password) {
    tagLoginResponse reply;
    try {
      HttpInterface().Login(kLoginName, password, reply);
      return true;
    } catch (const MyRunTimeError&) {
      return false;
    }
  }

  CDlgModify page_;
};

TEST_F(PasswordPageTest, PlacesThreeMaskedBoxesOfTwentyBytes) {
  EXPECT_EQ(page_.size(), QSize(838, 566));
  // Taken before the loop types into the boxes, so the picture shows them empty.
  SaveClientShot(page_, "password");
  for (const auto& [id, y] : {std::pair{int(M::IDC_OLD_PASSWORD), 34}, std::pair{int(M::IDC_NEW_PASSWORD), 73},
                              std::pair{int(M::IDC_CONFIRM), 112}}) {
    ASSERT_NE(dynamic_cast<CAdvEdit*>(Box(id)), nullptr) << id;
    EXPECT_EQ(Box(id)->geometry(), QRect(285, y, 146, 24)) << id;
    EXPECT_EQ(Box(id)->echoMode(), QLineEdit::Password) << id;
    // 23 characters are typed; the limit of 20 drops "XYZ".
    Type(Box(id), "abcdefghij0123456789XYZ");
    EXPECT_EQ(Box(id)->text(), QStringLiteral("abcdefghij0123456789")) << id;
  }
  const struct {
    const char* text;
    QPoint at;
  } labels[] = {{"原密码：", {200, 34}}, {"新密码：", {200, 73}}, {"确认新密码：", {170, 112}}};
  for (const auto& l : labels) {
    const CMyStatic* found = nullptr;
    for (const CMyStatic* label : page_.findChildren<CMyStatic*>())
      if (label->text() == GbkToQString(l.text)) found = label;
    ASSERT_NE(found, nullptr) << l.text;
    EXPECT_EQ(found->pos(), l.at) << l.text;
  }
  for (const auto& [id, caption, at] : {std::tuple{int(M::IDC_SUBMIT), "提交", QPoint(285, 150)},
                                        std::tuple{int(M::IDC_BACK), "返回", QPoint(365, 150)}}) {
    auto* button = dynamic_cast<CGdipButton*>(GetDlgItem(&page_, id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->text(), GbkToQString(caption));
    EXPECT_EQ(button->pos(), at);
  }
  const QImage shown = page_.grab().toImage();
  EXPECT_EQ(shown.pixelColor(600, 100), QColor(248, 248, 248));
  EXPECT_EQ(shown.pixelColor(600, 191), QColor(219, 219, 219));
}

TEST_F(PasswordPageTest, ChecksRunInTheirOrderBeforeAnyRequest) {
  // Each row gets one check further than the row before or shows which check wins. "密码12" is only
  // four characters but 2 + 2 + 1 + 1 = 6 bytes, so it passes the length check and the empty new
  // password is reported. An empty confirmation gives that same message, and "new-p" fails on
  // length before the two passwords are compared.
  const struct {
    const char *oldPassword, *newPassword, *confirmation, *shown;
  } cases[] = {
      {"", "", "", "请输入密码"},
      {"12345", "", "", "密码长度不足6位"},
      {"密码12", "", "", "新密码为空，请输入新密码"},  // 6 bytes
      {"old-pass", "abcde", "abcde", "密码长度不足6位"},
      {"old-pass", "new-pass-2", "", "新密码为空，请输入新密码"},
      {"old-pass", "new-pass-2", "new-p", "密码长度不足6位"},
      {"old-pass", "new-pass-2", "new-pass-3", "两次输入密码不一致"},
  };
  for (const auto& c : cases) {
    Enter(c.oldPassword, c.newPassword, c.confirmation);
    boxes_.clear();
    Click(Submit());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString(c.shown)}) << c.shown;
  }
  EXPECT_EQ(RequestsOf("XGMM"), 0u);
}

TEST_F(PasswordPageTest, AcceptedChangeEmptiesTheBoxesAndOnlyTheNewPasswordLogsIn) {
  // Shows that the old password works beforehand, so its refusal at the end can only come from the
  // change.
  ASSERT_TRUE(LogsIn(kPassword));
  Enter(kPassword, "new-pass-2", "new-pass-2");
  ClickExpectingSuccess(Submit());
  // The success message is a message box of its own, recorded in boxes_, while failures appear in
  // the wait dialog.
  EXPECT_EQ(BoxTexts(), std::vector<QString>{GbkToQString("密码修改成功！")});
  EXPECT_EQ(Contents(), (std::vector<QString>{QString(), QString(), QString()}));
  EXPECT_EQ(accounts_->PasswordHash("U0001"), "3b6a67b3c2abb9a68053cdf122625fcd");  // double MD5 of "new-pass-2"
  EXPECT_FALSE(LogsIn(kPassword));
  EXPECT_TRUE(LogsIn("new-pass-2"));
  EXPECT_TRUE(sim_->Problems().empty());
}

TEST_F(PasswordPageTest, WrongOldPasswordIsShownAndTheBoxesKeepTheirContents) {
  ASSERT_TRUE(LogsIn(kPassword));
  // The wrong password is long enough to pass the page's own checks, so the refusal has to come
  // from the server; the single XGMM request below confirms it.
  Enter("not-the-password", "new-pass-2", "new-pass-2");
  EXPECT_EQ(ClickExpectingFailure(Submit()), GbkToQString("原密码错误，请重新输入！"));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Contents(), (std::vector<QString>{QStringLiteral("not-the-password"), QStringLiteral("new-pass-2"),
                                              QStringLiteral("new-pass-2")}));
  EXPECT_EQ(RequestsOf("XGMM"), 1u);
  EXPECT_TRUE(LogsIn(kPassword));
}

// ---------------------------------------------------------------- both

TEST_F(AccountPageTest, BackButtonsTakeTheUserToTheRechargePane) {
  // Declared before the pages, so it is destroyed after them and outlives anything that might
  // still post to it.
  MessageRecorder main;
  app_->m_pMainWnd = &main;
  app_->m_LoginResponse = {};
  CDlgUserInfo profile;
  profile.Create(P::IDD, nullptr);
  CDlgModify password;
  password.Create(M::IDD, nullptr);
  Click(GetDlgItem(&profile, P::IDC_BACK));
  Click(GetDlgItem(&password, M::IDC_BACK));
  // The messages are posted, not sent, so they arrive only once the event loop runs after the
  // clicks.
  EXPECT_TRUE(WaitUntil([&] { return main.messages.size() == 2; }, "both messages arrive"));
  EXPECT_EQ(main.messages, (std::vector<int>{1128, 1128}));
  // The application object outlives this local widget, so the pointer is cleared before the widget
  // goes out of scope.
  app_->m_pMainWnd = nullptr;
}

}  // namespace
