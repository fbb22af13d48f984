#pragma once
// Fixture of the list page tests: the simulated application server with a
// logged-in account, what a page's paged list shows, and clicks that run a
// query behind the wait dialog.
#include <QAbstractButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ClientAppFixture.h"
#include "ClientTestSupport.h"
#include "pages/PagedList.h"

namespace client_test {

// Sets TZ for the process while it lives (mktime and localtime follow it).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// What a paged list shows now.
struct ShownPage {
  std::string status;  // GBK
  int rows = 0;
  QString firstKey;    // column 0 of the first row, empty without rows
  QString lastKey;
  // Visible page buttons, in the order first, previous, next, last.
  std::vector<bool> buttons;

  bool operator==(const ShownPage&) const = default;
};
void PrintTo(const ShownPage& page, std::ostream* out);

class ListPageTest : public AppServerClientTest {
 protected:
  ListPageTest();

  static ShownPage Shown(PagedListBase& list);
  // Clicks a page button of the list.
  static void Turn(PagedListBase& list, int id);
  // Runs `action`, which may run a query behind the wait dialog; a query
  // that fails fails the test and its wait dialog is closed.
  static void RunQuery(const std::function<void()>& action);
  // Runs `action`, whose query is to fail; returns the failure text the wait
  // dialog showed (empty when none did) after closing it.
  static QString RunFailingQuery(const std::function<void()>& action);
  // The forms received with that request code, in order.
  std::vector<std::string> Forms(const std::string& code) const;
  // A field of a received form, as sent.
  static std::string FormField(const std::string& form, const std::string& name);
};

}  // namespace client_test
