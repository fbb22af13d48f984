// The recharge page's workers, the release of the terminal after a stopped
// recharge, and the notices.
#include <QApplication>

#include "CTarvoClientApp.h"
#include "CardRead.h"
#include "MsgDialog.h"
#include "RechargeRules.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/ShellOpen.h"
#include "pages/CDlgRecharge.h"

namespace {

// The bank's answer to the bill-state query could not be read as a paid or
// unpaid order.
constexpr const char* kBillStateUnknown = "查询银行订单状态失败";

// Used where a failure is already being reported: a MyRunTimeError from the disconnect is dropped,
// so the worker still gets to store its own message and return -1.
void DisConnectQuietly(HttpInterface& http) {
  try {
    http.DisConnectServer();
  } catch (const MyRunTimeError&) {
  }
}

}  // namespace

// Serves both buttons: the page puts "4" or "5" into m_strAction before starting it. The balance
// and card number are left in the application object.
int CDlgRecharge::ReadCardThread() {
  return RunWorkerCall([&](HttpInterface& http) { ReadCardForCity(http, m_strWorkCity, m_strAction, GetClientApp()); },
                       true);
}

// Shenzhen has a request of its own for preparing the load. The choice uses the work city saved at
// the click, so prepare and load take the same branch.
int CDlgRecharge::PrepareLoadThread() {
  const double amount = GetClientApp().m_dAmount;
  return RunWorkerCall(
      [&](HttpInterface& http) {
        if (IsShenZhenCity(m_strWorkCity)) {
          http.SZReloadDebit_Before(m_strAction, amount);
        } else {
          http.ReloadDebit_Before(m_strAction, amount);
        }
      },
      true);
}

// Has its own connection object and error handling, because it waits for the user in the middle.
// The address from Jump2Bank is both opened and passed to the bill-state query. A paid order
// returns 0 without disconnecting, as the load follows; both failure paths disconnect, store a
// message and return -1.
int CDlgRecharge::PayThread() {
  HttpInterface http;
  try {
    CString url;
    http.Jump2Bank(url);
    OpenBankPage(url);
    g_hBankOpened.Set();
    // The worker sleeps here until the payment is confirmed; asking for the bill state before that
    // could find the order still unpaid.
    g_hPayConfirmed.Wait();
    if (http.queryBillStates(url)) return 0;
    DisConnectQuietly(http);
    GetClientApp().m_strLastError = kBillStateUnknown;
    return -1;
  } catch (const MyRunTimeError& error) {
    DisConnectQuietly(http);
    GetClientApp().m_strLastError = error.what();
    return -1;
  }
}

// Blocks the worker until the UI thread has run the outer lambda, which is why that one may
// capture url by reference. The inner lambda keeps its own copy of the address for the message. A
// call from the UI thread itself would deadlock.
void CDlgRecharge::OpenBankPage(const CString& url) {
  QMetaObject::invokeMethod(
      this,
      [this, &url] {
        const QString target = GbkToQString(url);
        ShellOpen(target, this, [this, target] { ClientMessageBox(window(), GbkToQString("无法打开网址") + target); });
      },
      Qt::BlockingQueuedConnection);
}

int CDlgRecharge::LoadThread() {
  const double amount = GetClientApp().m_dAmount;
  return RunWorkerCall(
      [&](HttpInterface& http) {
        if (IsShenZhenCity(m_strWorkCity)) {
          http.SZReloadDebit_after("4", amount);
        } else {
          http.ReloadDebit_After("4", amount);
        }
      },
      true);
}

void CDlgRecharge::ReleaseCardSession() { m_release.Start(); }

void CDlgRecharge::JoinRelease() { m_release.Join(); }

void CDlgRecharge::ShowNotices() {
  CTarvoClientApp& app = GetClientApp();
  std::map<CString, CString> all;
  std::map<CString, CString> fresh;
  {
    // The maps are copied under the lock, so the notice thread isn't held up while the buttons are
    // laid out.
    std::lock_guard lock(app.m_csNotice);
    all = app.m_mapAllNotice;
    fresh = app.m_mapNewNotice;
  }
  if (all.empty()) return;
  // The list can shrink between two turns. On page 1 with only 4 notices left, the skip is cut
  // from 5 to 4, all buttons are hidden and the page goes back to 0.
  const std::size_t skip = std::min<std::size_t>(5u * m_nNoticePage, all.size());
  auto title = std::next(all.begin(), static_cast<std::ptrdiff_t>(skip));
  for (CGdipButton& button : m_btnNotice) {
    button.hide();
    if (title == all.end()) continue;
    button.show();
    SetTextAutoSize(GbkToQString(title->first), &button);
    button.SetTextColors(fresh.count(title->first) != 0 ? QColor(204, 7, 4) : QColor(0, 102, 204),
                         QColor(159, 85, 170));
    button.update();
    ++title;
  }
  // With 7 notices, page 0 shows five and 5 < 7 moves on to page 1; that shows two, and as 10 < 7
  // is false the next turn starts over.
  m_nNoticePage = static_cast<std::size_t>(5 * m_nNoticePage + 5) < all.size() ? m_nNoticePage + 1 : 0;
}

void CDlgRecharge::StartNoticeRefresh() {
  // One refresh at a time; a slow notice board skips a turn.
  if (m_bNoticeRunning.exchange(true)) return;
  // The last thread has done its work but may still be joinable, and assigning to a joinable
  // std::thread terminates the program.
  if (m_noticeThread.joinable()) m_noticeThread.join();
  const CString city = GetClientApp().m_strCityName;
  m_noticeThread = BeginRunningThread(
      [this, city] {
        ReadNoticeBoard(GetClientApp(), city);
        m_bNoticeRunning = false;
      },
      3, std::chrono::milliseconds(500));
  // Without a thread nothing else would clear the flag, and each later refresh would be skipped.
  if (!m_noticeThread.joinable()) m_bNoticeRunning = false;
}

void CDlgRecharge::OnNoticeClicked(int id) {
  const int index = id - IDC_NOTICE_FIRST;
  if (index < 0 || index >= kNoticeCount) return;
  // The button's text is the key for the address, so it has to remain the unchanged notice title.
  const CString url = GetNoticeUrl(QStringToGbk(m_btnNotice[index].text()));
  ShellOpen(GbkToQString(url));
}
