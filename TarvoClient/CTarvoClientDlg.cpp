/*
 * Builds the main window and steers what happens in it. Button clicks, menu commands, posted
 * client messages, timer ticks and device arrivals enter through one handler each, which switches
 * pages, opens a dialog or sends the user to a web page. The pages are created once and share the
 * content area; a switch hides them all, clears the selected tabs and then raises one. The
 * application object supplies the city name, the version text and the retry count. OnInitDialog
 * must keep its order, because later steps read buttons and texts that earlier ones set up.
 */
#include "CTarvoClientDlg.h"

#include <QPainter>

#include "ArrivalNotifier.h"
#include "CAutoUpdater.h"
#include "CDlgSyscfg.h"
#include "CTarvoClientApp.h"
#include "ClientMessages.h"
#include "OperatorSite.h"
#include "TerminalArrival.h"
#include "controls/ClientMessageBox.h"
#include "controls/GbkString.h"
#include "controls/OwnerPlacement.h"
#include "controls/ShellOpen.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"
#include "pages/CDlgCheck.h"
#include "pages/CDlgUpdate.h"

namespace {

constexpr int kNoticeMs = 5000;
constexpr int kUpdateCheckMs = 600000;
constexpr int kReminderMs = 100;
constexpr int kAutoCheckMs = 20;
constexpr int kContentLeft = 177;
constexpr int kContentTop = 129;
constexpr int kContentBottom = 39;
constexpr int kSubButtonRow = 36;
constexpr int kReminderRetries = 3;

}  // namespace

CTarvoClientDlg::CTarvoClientDlg()
    : CBaseDlg(IDD, true),
      m_dlgRecharge(this),
      m_dlgMyTarvo(this),
      m_dlgRecord(this),
      m_dlgPayLife(this),
      m_dlgJiFen(this),
      m_dlgBuCZ(this),
      m_dlgUserInfo(this),
      m_dlgModify(this),
      m_dlgBuy(this),
      m_dlgBindDevice(this),
      m_updateCheck(this, [this](int result) { OnUpdateChecked(result); }) {
  const std::pair<QTimer*, int> timers[] = {{&m_timerNotice, IDT_NOTICE},
                                            {&m_timerAutoCheck, IDT_AUTO_CHECK},
                                            {&m_timerUpdateCheck, IDT_UPDATE_CHECK},
                                            {&m_timerUpdateReminder, IDT_UPDATE_REMINDER}};
  for (const auto& [timer, id] : timers) {
    // The timers are both members and children of the window. Members are destroyed before the
    // QObject base and leave the parent's child list then, so Qt does not delete them a second
    // time.
    timer->setParent(this);
    timer->setObjectName(QStringLiteral("timer%1").arg(id));
    connect(timer, &QTimer::timeout, this, [this, id = id] { OnTimer(id); });
  }
}

// Ends the arrival callbacks, which call into this object, before any member is destroyed. The
// destructor is defined here because the header only forward-declares ArrivalNotifier, and
// unique_ptr needs the complete type to delete it.
CTarvoClientDlg::~CTarvoClientDlg() { m_hDevNotify.reset(); }

std::array<CSubDlg*, 10> CTarvoClientDlg::Pages() {
  return {&m_dlgRecharge, &m_dlgMyTarvo, &m_dlgRecord, &m_dlgPayLife, &m_dlgJiFen,
          &m_dlgBuCZ,     &m_dlgUserInfo, &m_dlgModify, &m_dlgBuy,     &m_dlgBindDevice};
}

bool CTarvoClientDlg::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_MAIN_BACK);
  CBaseDlg::OnInitDialog();

  CTarvoClientApp& app = GetClientApp();
  {
    const CAutoUpdater updater;
    // SetupLayout copies this text into the version label, so it has to be set before that call.
    app.m_strVersion =
        "主程序版本：" + updater.LocalMainVersion() + " 核心版本：" + updater.LocalCoreVersion();
    try {
      HttpInterface().SetDllVer(updater.LocalCoreVersion());
    } catch (const MyRunTimeError&) {
      // The requests then carry no library version.
    }
  }
  SetupLayout();

  const std::pair<int, int> menuItems[] = {{ID_SETTINGS, skin::IDB_MENU_SETTINGS},
                                           {ID_SYSTEM_CHECK, skin::IDB_MENU_CHECK}};
  for (const auto& [command, picture] : menuItems) {
    QAction* item = m_menu.addAction(QIcon(LoadSkinBitmap(picture)),
                                     GbkToQString(command == ID_SETTINGS ? "设置" : "系统检测"));
    item->setObjectName(QString::number(command));
    connect(item, &QAction::triggered, this, [this, command = command] { OnCommand(command); });
  }
  // Needs the notice button from SetupLayout. Without this call the line would stay blank until
  // the first tick, five seconds later.
  UpdateNoticeLine();

  m_timerNotice.start(kNoticeMs);
  m_timerUpdateCheck.start(kUpdateCheckMs);
  CreatePanes();
  m_hDevNotify = std::make_unique<ArrivalNotifier>([this] { OnDeviceArrival(); });
  Button(IDC_SUBTAB_ACCOUNT)->hide();
  Button(IDC_SUBTAB_RECHARGE)->hide();
  // The check opens a modal dialog, so it is put off by a 20 ms single shot: OnInitDialog can
  // return first, and the dialog starts from the event loop.
  if (app.m_nAutoSys != 0) {
    m_timerAutoCheck.setSingleShot(true);
    m_timerAutoCheck.start(kAutoCheckMs);
  }
  return true;
}

void CTarvoClientDlg::CreatePanes() {
  const QRect content(kContentLeft, kContentTop, width() - kContentLeft,
                      height() - kContentTop - kContentBottom);
  for (CSubDlg* page : Pages()) {
    page->Create(page->GetTemplateId(), this);
    page->setGeometry(content);
    page->hide();
  }
  // Raised pages cover the buttons beneath them. The recharge and account pages therefore start 36
  // lower, at y = 129 + 36 = 165, which leaves the profile and password links at y 142 free.
  const QRect lower = content.adjusted(0, kSubButtonRow, 0, 0);
  m_dlgRecharge.setGeometry(lower);
  m_dlgMyTarvo.setGeometry(lower);
  ShowPage(m_dlgRecharge);
  SelectTab(Button(IDC_TAB_RECHARGE));
  SelectSubTab(Button(IDC_SUBTAB_ACCOUNT));
}

void CTarvoClientDlg::OnEraseBkgnd(QPainter& dc) {
  CBaseDlg::OnEraseBkgnd(dc);
  dc.setPen(QPen(QColor(217, 217, 217), 1));
  // The two lines set off the service buttons, whose tops run from y 350 to 521, from the tabs
  // above and the customer service links below.
  dc.drawLine(0, 342, 168, 342);
  dc.drawLine(0, 586, 168, 586);
}

bool CTarvoClientDlg::event(QEvent* event) {
  if (event->type() == ClientMessageEvent::EventType()) {
    OnClientMessage(static_cast<ClientMessageEvent*>(event)->Message());
    return true;
  }
  return CBaseDlg::event(event);
}

// Clears the content area before a switch of page. The tab pointers keep their values and only the
// highlight goes, so after a page without a tab CurrentTab still returns the last one selected.
void CTarvoClientDlg::HideAllPanes() {
  for (CSubDlg* page : Pages()) page->hide();
  for (int id : {IDC_SUBTAB_ACCOUNT, IDC_SUBTAB_RECHARGE, IDC_PROFILE, IDC_PASSWORD, IDC_LOGOUT, IDC_BIND}) {
    Button(id)->hide();
  }
  for (CGdipButton* tab : {m_pCurTab, m_pCurSubTab}) {
    if (tab == nullptr) continue;
    tab->SetSelected(false);
    tab->update();
  }
}

void CTarvoClientDlg::ShowPage(CSubDlg& page) {
  // A page covers the window's own labels and buttons under it.
  page.raise();
  page.show();
}

// Does not clear the tab selected before; callers run HideAllPanes first, except CreatePanes,
// where nothing is selected yet.
void CTarvoClientDlg::SelectTab(CGdipButton* tab) {
  m_pCurTab = tab;
  tab->SetSelected(true);
  tab->update();
}

void CTarvoClientDlg::SelectSubTab(CGdipButton* tab) {
  m_pCurSubTab = tab;
  tab->SetSelected(true);
  tab->update();
}

void CTarvoClientDlg::ShowRechargePane() {
  HideAllPanes();
  Button(IDC_PROFILE)->show();
  Button(IDC_PASSWORD)->show();
  SelectTab(Button(IDC_TAB_RECHARGE));
  ShowPage(m_dlgRecharge);
  SelectSubTab(Button(IDC_SUBTAB_RECHARGE));
}

void CTarvoClientDlg::ShowAccountPane() {
  HideAllPanes();
  Button(IDC_PROFILE)->show();
  Button(IDC_PASSWORD)->show();
  SelectTab(Button(IDC_TAB_RECHARGE));
  ShowPage(m_dlgMyTarvo);
  SelectSubTab(Button(IDC_SUBTAB_ACCOUNT));
}

// Pages reached by a link, such as the password page, pass tabId 0 and leave every tab without
// highlight.
void CTarvoClientDlg::ShowPane(CSubDlg& page, int tabId) {
  HideAllPanes();
  ShowPage(page);
  if (tabId != 0) SelectTab(Button(tabId));
}

void CTarvoClientDlg::OnButton(int id) {
  switch (id) {
    case IDC_TAB_RECHARGE:
    case IDC_SUBTAB_RECHARGE:
      ShowRechargePane();
      break;
    case IDC_SUBTAB_ACCOUNT:
      ShowAccountPane();
      break;
    case IDC_TAB_RECORDS:
      ShowPane(m_dlgRecord, id);
      break;
    case IDC_TAB_POINTS:
      HideAllPanes();
      ShowPage(m_dlgJiFen);
      // Unlike the pages shown through ShowPane alone, this one is told to query on each click of
      // its tab.
      m_dlgJiFen.StartQuery();
      SelectTab(Button(id));
      break;
    case IDC_TAB_PAYLIFE:
      ShowPane(m_dlgPayLife, id);
      break;
    case IDC_TAB_BUCZ:
      HideAllPanes();
      ShowPage(m_dlgBuCZ);
      m_dlgBuCZ.StartQuery();
      SelectTab(Button(id));
      break;
    case IDC_TAB_PROMOTION:
      ShowPane(m_dlgBuy, id);
      break;
    case IDC_PROFILE:
      ShowPane(m_dlgUserInfo, 0);
      break;
    case IDC_PASSWORD:
      ShowPane(m_dlgModify, 0);
      break;
    case IDC_BIND:
      ShowPane(m_dlgBindDevice, 0);
      break;
    case IDC_LOGOUT:
      EndDialog(IDOK);
      break;
    case IDC_CARD_RECHARGE:
      // Takes the same way as a request from another window: OnClientMessage answers the message
      // by showing the recharge pane.
      PostToMainWindow(WM_SHOW_RECHARGE);
      break;
    case IDC_NOTICE:
      OnNoticeClicked();
      break;
    case IDC_MENU:
      ShowMainMenu();
      break;
    case IDC_MOBILE:
    case IDC_PHONE:
    case IDC_UTILITY:
    case IDC_LOTTERY:
      OpenServicePage(id);
      break;
    case IDC_CHAT1:
    case IDC_CHAT2:
    case IDC_CHAT3:
    case IDC_MESSAGE:
      OpenChatPage(id);
      break;
    case IDC_MAIL:
      SendSupportMail();
      break;
    default:  // 1010, the heading and the hidden add/manage pictures
      break;
  }
}

void CTarvoClientDlg::OnClientMessage(int message) {
  switch (message) {
    case WM_CITY_CHANGED: {
      const CString& city = GetClientApp().m_strCityName;
      m_dlgMyTarvo.SetCityName(city);
      m_dlgRecharge.SetCityName(city);
      break;
    }
    case WM_SHOW_RECHARGE:
      ShowRechargePane();
      break;
    case WM_SHOW_SETTINGS:
      ShowSettings();
      break;
    default:
      break;
  }
}

void CTarvoClientDlg::OnCommand(int nID) {
  if (nID == ID_SETTINGS) {
    ShowSettings();
  } else if (nID == ID_SYSTEM_CHECK) {
    CDlgCheck dlg(false);
    dlg.SetOwner(this);
    dlg.DoModal();
  } else if (nID == ID_UPDATE) {
    CDlgUpdate dlg;
    dlg.SetOwner(this);
    dlg.DoModal();
  }
}

void CTarvoClientDlg::ShowSettings() {
  CDlgSyscfg dlg;
  dlg.SetOwner(this);
  dlg.DoModal();
  m_dlgRecharge.SetCityName(GetClientApp().m_strCityName);
}

void CTarvoClientDlg::ShowMainMenu() {
  // Under the button, left-aligned with it as far as the window's right edge
  // allows, and inside the screen.
  const CGdipButton* button = Button(IDC_MENU);
  QRect menu(button->mapToGlobal(QPoint(0, button->height())), m_menu.sizeHint());
  menu = KeptInside(KeptInside(menu, frameGeometry()), ScreenArea(this));
  m_menu.popup(menu.topLeft());
}

void CTarvoClientDlg::OnTimer(int nIDEvent) {
  switch (nIDEvent) {
    case IDT_NOTICE:
      UpdateNoticeLine();
      break;
    case IDT_AUTO_CHECK: {
      // OnTimer can also be called directly; stopping the pending shot keeps it from opening a
      // second check while the modal dialog runs its own event loop.
      m_timerAutoCheck.stop();
      CDlgCheck dlg(true);
      dlg.SetOwner(this);
      dlg.DoModal();
      break;
    }
    case IDT_UPDATE_CHECK:
      // A check still waiting for a slow server is not started twice.
      m_updateCheck.Start();
      break;
    case IDT_UPDATE_REMINDER:
      m_timerUpdateReminder.stop();
      // A count of 3 still asks for a restart; from 4 on the user is told to install the latest
      // client and the download page is opened.
      if (GetClientApp().GetRetryCount() > kReminderRetries) {
        ClientMessageBox(this, GbkToQString("当前的客户端版本过低，请下载安装最新的客户端"));
        ShellOpen(GbkToQString(OperatorPage("Download/")));
      } else {
        ClientMessageBox(this, GbkToQString("当前的客户端版本过低，请重启客户端自动升级"));
      }
      break;
    default:
      break;
  }
}

// Only result 0 leads to the reminder. The 100 ms timer lets the runner's callback return before
// the message box opens, and another result 0 within that time just restarts it.
void CTarvoClientDlg::OnUpdateChecked(int result) {
  if (result != 0) return;
  m_timerUpdateReminder.setSingleShot(true);
  m_timerUpdateReminder.start(kReminderMs);
}

void CTarvoClientDlg::OnDeviceArrival() { OnTerminalArrival(); }

void CTarvoClientDlg::OnNoticeClicked() {
  // The text on the line is the window's only record of which notice is showing, so it is turned
  // back into GBK and used as the lookup key.
  ShellOpen(GbkToQString(GetNoticeUrl(QStringToGbk(Button(IDC_NOTICE)->text()))));
}

void CTarvoClientDlg::OpenServicePage(int id) {
  std::string url;
  switch (id) {
    case IDC_MOBILE:
      url = OperatorPage("ServePerson/shoujichongzhi.html");
      break;
    case IDC_PHONE:
      url = OperatorPage("ServePerson/dianhuachongzhi.html");
      break;
    case IDC_UTILITY:
      url = OperatorPage("ServePerson/sdmjf.html");
      break;
    default:
      url = OperatorValue("LotterySite");
      break;
  }
  const QString address = QString::fromStdString(url);
  ShellOpen(address, this, [this, address] { ClientMessageBox(this, GbkToQString("无法打开网址") + address); });
}

void CTarvoClientDlg::OpenChatPage(int id) {
  std::string url;
  switch (id) {
    case IDC_CHAT1:
      url = OperatorValue("ChatAddress1");
      break;
    case IDC_CHAT2:
      url = OperatorValue("ChatAddress2");
      break;
    case IDC_CHAT3:
      url = OperatorValue("ChatAddress3");
      break;
    default:
      url = OperatorPage("else/message.html");
      break;
  }
  const QString address = QString::fromStdString(url);
  ShellOpen(address, this, [this, address] { ClientMessageBox(this, address); });
}

void CTarvoClientDlg::SendSupportMail() {
  // The button's caption doubles as the recipient address. Code 1 gets the message that mail
  // support could not be loaded, any other code the one that sending failed.
  ShellMailTo(Button(IDC_MAIL)->text(), this, [this](int result) {
    ClientMessageBox(this, GbkToQString(result == 1 ? "无法加载邮件系统支持。" : "发送邮件未能发送消息。"));
  });
}
