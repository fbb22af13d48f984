/*
 * Supplies the steps that list page tests share: log in without the dialog, take a snapshot of a
 * list, click its page buttons and run a query to its end. A query may block in the modal wait
 * dialog, so a driver is started first and acts from inside that wait. Afterwards the forms the
 * simulated server received can be picked by request code and read field by field. A separate
 * guard switches the process's time zone and puts the old one back.
 */
#include "ListPageFixture.h"

#include <QtTest/QTest>
#include <cstdlib>
#include <ctime>

#include "MsgDialog.h"
#include "controls/ControlIds.h"
#include "controls/GbkString.h"

namespace client_test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // Copied before setenv, which may invalidate the pointer from getenv. An empty optional records
  // that TZ was not set, which differs from set but empty.
  if (const char* old = std::getenv("TZ")) old_ = old;
  setenv("TZ", zone, 1);
  // Makes the C library take up the changed TZ; the destructor repeats it after restoring.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (old_) {
    setenv("TZ", old_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

void PrintTo(const ShownPage& page, std::ostream* out) {
  *out << "{status \"" << GbkToQString(page.status).toStdString() << "\", " << page.rows << " rows, keys "
       << page.firstKey.toStdString() << ".." << page.lastKey.toStdString() << ", buttons";
  for (const bool shown : page.buttons) *out << (shown ? " 1" : " 0");
  *out << "}";
}

ListPageTest::ListPageTest() {
  tagLoginResponse reply;
  HttpInterface().Login(kLoginName, kPassword, reply);
  app_->m_LoginResponse = reply;
}

ShownPage ListPageTest::Shown(PagedListBase& list) {
  ShownPage shown;
  shown.status = QStringToGbk(list.Status().text());
  shown.rows = list.List().GetItemCount();
  // Without rows there is nothing to read and both keys stay empty. With one row they are equal.
  if (shown.rows > 0) {
    shown.firstKey = list.List().GetItemText(0, 0);
    shown.lastKey = list.List().GetItemText(shown.rows - 1, 0);
  }
  for (const int id : {int(PagedListBase::IDC_FIRST_PAGE), int(PagedListBase::IDC_PREVIOUS_PAGE),
                       int(PagedListBase::IDC_NEXT_PAGE), int(PagedListBase::IDC_LAST_PAGE)}) {
    // Asks relative to the parent, so the answer is the button's own state even when the page is
    // not on screen.
    shown.buttons.push_back(list.PageButton(id).isVisibleTo(list.PageButton(id).parentWidget()));
  }
  return shown;
}

void ListPageTest::Turn(PagedListBase& list, int id) {
  QTest::mouseClick(&list.PageButton(id), Qt::LeftButton);
}

void ListPageTest::RunQuery(const std::function<void()>& action) {
  Driver guard(30000);
  // Answers false until the wait dialog shows its close button, which marks a failed query. After
  // a successful query this step stays undone, so Finished() is not checked here.
  guard.Then([] {
    auto* wait = ActiveModal<MsgDialog>();
    QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
    if (!close || !close->isVisible()) return false;
    ADD_FAILURE() << "the query failed: " << wait->LineText(1).toStdString();
    QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
    return true;
  });
  guard.Start();
  action();
}

QString ListPageTest::RunFailingQuery(const std::function<void()>& action) {
  QString text;
  Driver driver(30000);
  driver.Then([&text] {
    auto* wait = ActiveModal<MsgDialog>();
    QWidget* close = wait ? GetDlgItem(wait, IDCANCEL) : nullptr;
    if (!close || !close->isVisible()) return false;
    text = wait->LineText(1);
    QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton);
    return true;
  });
  // Started before the action, which may not return until the step has closed the dialog.
  driver.Start();
  action();
  EXPECT_TRUE(driver.Finished()) << "no failure was shown";
  return text;
}

std::vector<std::string> ListPageTest::Forms(const std::string& code) const {
  std::vector<std::string> forms;
  for (const auto& request : sim_->Requests())
    if (FormField(request.body, "requestype") == code) forms.push_back(request.body);
  return forms;
}

std::string ListPageTest::FormField(const std::string& form, const std::string& name) {
  const std::string key = name + "=";
  // For "a=1&b=2" and the name "b", the first field ends at 3 and does not match. The next starts
  // at 4 and ends at 7, giving one character from 6, "2". After the last field `at` is size + 1,
  // which ends the loop.
  for (std::size_t at = 0; at <= form.size();) {
    const std::size_t end = std::min(form.find('&', at), form.size());
    // The key includes "=" and is compared at the start of a field, so a longer name with the same
    // ending does not match.
    if (form.compare(at, key.size(), key) == 0) return form.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  // A missing field and one sent empty give the same result.
  return {};
}

}  // namespace client_test
