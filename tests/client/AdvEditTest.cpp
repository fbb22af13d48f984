/*
 * Drives two line edits with synthetic events and reads back their text, colours and painted
 * pixels. The first shows a grey placeholder as its real text, empties itself on focus, puts the
 * placeholder back when left empty, and changes its border and background while the pointer is
 * over it. The second filters keystrokes down to digits plus one optional extra character. The
 * fixture builds the first edit with its placeholder set; the number-edit tests build their own,
 * since the extra character differs between them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QtTest/QTest>

#include "ClientTestSupport.h"
#include "controls/CAdvEdit.h"
#include "controls/CNumEdit.h"
#include "controls/GbkString.h"

using namespace client_test;

namespace {

// Delivers the focus event straight to the edit, so its handler has run when the call returns,
// whether or not the window system gives the test window the focus.
void Focus(QWidget* edit, bool in) {
  QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(edit, &event);
}

class AdvEditTest : public ::testing::Test {
 protected:
  Backdrop parent;
  // The backdrop owns the edit through Qt's parent link and deletes it; it is declared first
  // because this initialiser needs it.
  CAdvEdit* edit = new CAdvEdit(&parent);
  const QString placeholder = GbkToQString("邮箱或手机号");

  void SetUp() override {
    edit->setGeometry(20, 20, 132, 21);
    edit->SetPlaceholder(placeholder);
    edit->show();
  }
};

TEST_F(AdvEditTest, ShowsThePlaceholderInGreyAndCountsItAsEmpty) {
  EXPECT_EQ(edit->text(), placeholder);
  EXPECT_EQ(edit->CurrentTextColor(), QColor(150, 150, 150));
  EXPECT_TRUE(edit->IsEmpty());

  Focus(edit, true);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(edit->IsEmpty());
  QTest::keyClicks(edit, QStringLiteral("ab@c.d"));
  EXPECT_FALSE(edit->IsEmpty());
  EXPECT_EQ(edit->CurrentTextColor(), QColor(0, 0, 0));
  Focus(edit, false);
  EXPECT_EQ(edit->text(), QStringLiteral("ab@c.d"));

  Focus(edit, true);
  edit->clear();
  Focus(edit, false);
  EXPECT_EQ(edit->text(), placeholder);
  EXPECT_TRUE(edit->IsEmpty());
}

TEST_F(AdvEditTest, TypingThePlaceholderItselfStillCountsAsEmpty) {
  Focus(edit, true);
  edit->insert(placeholder);
  EXPECT_TRUE(edit->IsEmpty());
  Focus(edit, false);
  Focus(edit, true);
  EXPECT_TRUE(edit->text().isEmpty());  // indistinguishable from the placeholder
}

TEST_F(AdvEditTest, WithoutPlaceholderAnEmptyEditStaysEmpty) {
  CAdvEdit password(&parent);
  password.setEchoMode(QLineEdit::Password);
  password.show();
  Focus(&password, true);
  Focus(&password, false);
  EXPECT_TRUE(password.text().isEmpty());
  EXPECT_TRUE(password.IsEmpty());
  password.setText(QStringLiteral("x"));
  EXPECT_FALSE(password.IsEmpty());
}

TEST_F(AdvEditTest, BorderChangesColourAndWidthWhilePointed) {
  edit->SetBorderColor(QColor(132, 195, 242), QColor(240, 40, 30));
  const int mid = edit->height() / 2;
  EXPECT_EQ(Pixel(Shown(edit), 0, mid), QColor(132, 195, 242));
  EXPECT_EQ(Pixel(Shown(edit), 1, mid), QColor(255, 255, 255));
  Enter(edit);
  EXPECT_TRUE(edit->IsPointed());
  EXPECT_EQ(Pixel(Shown(edit), 0, mid), QColor(240, 40, 30));
  EXPECT_EQ(Pixel(Shown(edit), 1, mid), QColor(255, 255, 255));
  edit->SetPointedBorderWidth(2);
  edit->SetFlags(CAdvEdit::kPointedBorderWidth | CAdvEdit::kPointedBack);
  edit->SetPointedBackColor(QColor(250, 250, 200));
  // A border two pixels wide covers columns 0 and 1, so the pointed background first shows in
  // column 2.
  EXPECT_EQ(Pixel(Shown(edit), 1, mid), QColor(240, 40, 30));
  EXPECT_EQ(Pixel(Shown(edit), 2, mid), QColor(250, 250, 200));
  Leave(edit);
  EXPECT_FALSE(edit->IsPointed());
  EXPECT_EQ(Pixel(Shown(edit), 0, mid), QColor(132, 195, 242));
  EXPECT_EQ(Pixel(Shown(edit), 2, mid), QColor(255, 255, 255));
}

TEST(NumEdit, TakesDigitsAndOneExtraCharacterOnly) {
  const struct {
    QChar extra;
    const char* typed;
    const char* kept;
  } cases[] = {
      {u'-', "010-12345678", "010-12345678"},
      {u'-', "010--1234-5", "010-12345"},
      {u'-', "0a1B2 3.4+5", "012345"},
      {u'-', "-12", "-12"},
      {QChar(), "12-34", "1234"},
      {u'.', "3.1.4", "3.14"},
  };
  // In "010--1234-5" the first "-" is kept and both later ones are dropped because one is already
  // in the text, which leaves "010-12345". A null QChar allows no extra character, so "12-34"
  // becomes "1234".
  for (const auto& c : cases) {
    Backdrop parent;
    CNumEdit edit(&parent);
    edit.SetExtraChar(c.extra);
    edit.show();
    QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.kept)) << c.typed;
  }
}

TEST(NumEdit, BackspaceAndCursorKeysStillEditAndTheExtraCharacterCanBeTypedAgain) {
  Backdrop parent;
  CNumEdit edit(&parent);
  edit.SetExtraChar(u'-');
  edit.show();
  QTest::keyClicks(&edit, QStringLiteral("0755-"));
  // Removing the "-" frees its place: the limit looks at the text as it stands, not at what was
  // typed before.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("0755"));
  QTest::keyClicks(&edit, QStringLiteral("-8"));
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QStringLiteral("755-8"));
}

TEST(NumEdit, PasteCannotBringLettersIn) {
  Backdrop parent;
  CNumEdit edit(&parent);
  edit.SetExtraChar(u'-');
  edit.show();
  QApplication::clipboard()->setText(QStringLiteral("ab-c"));
  // Without this check an unset clipboard would let the test pass with nothing to paste.
  ASSERT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab-c"));
  QTest::keyClicks(&edit, QStringLiteral("12"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("12"));
}

}  // namespace
