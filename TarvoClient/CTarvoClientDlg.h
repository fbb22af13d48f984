#pragma once
// The main window that the login loop shows after each successful login: a
// column of tabs, a content area with one of ten pages, the notice line,
// links to the operator's pages and customer service, the main menu and the
// version line. It runs the notice rotation, the ten-minute update check and
// the automatic system check, and reacts to device arrivals.
#include <QMenu>
#include <QTimer>
#include <array>
#include <memory>

#include "UpdateCheckRunner.h"
#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "pages/CCDlgJiFen.h"
#include "pages/CDlgBindDevice.h"
#include "pages/CDlgBuy.h"
#include "pages/CDlgModify.h"
#include "pages/CDlgMyTarvo.h"
#include "pages/CDlgPayLife.h"
#include "pages/CDlgRecharge.h"
#include "pages/CDlgRecord.h"
#include "pages/CDlgUserInfo.h"
#include "pages/DlgBuCZ.h"

class ArrivalNotifier;

class CTarvoClientDlg : public CBaseDlg {
 public:
  enum { IDD = 129 };
  enum {
    IDC_TAB_RECHARGE = 1062,
    IDC_TAB_RECORDS = 1011,
    IDC_TAB_POINTS = 1065,
    IDC_TAB_BUCZ = 1067,
    IDC_TAB_PAYLIFE = 1066,
    IDC_TAB_PROMOTION = 1077,
    IDC_TAB_SPARE = 1010,
    IDC_SUBTAB_ACCOUNT = 1064,
    IDC_SUBTAB_RECHARGE = 1013,
    IDC_PROFILE = 1080,
    IDC_PASSWORD = 1140,
    IDC_BIND = 1099,
    IDC_LOGOUT = 1122,
    IDC_NOTICE = 1051,
    IDC_MENU = 1063,
    IDC_APPS_HEAD = 1078,
    IDC_CARD_RECHARGE = 1079,
    IDC_MOBILE = 1068,
    IDC_PHONE = 1069,
    IDC_UTILITY = 1070,
    IDC_LOTTERY = 1071,
    IDC_ADD = 1072,
    IDC_MANAGE = 1092,
    IDC_CHAT1 = 1087,
    IDC_CHAT2 = 1088,
    IDC_CHAT3 = 1089,
    IDC_MAIL = 1047,
    IDC_MESSAGE = 1117,
  };
  enum { ID_SETTINGS = 32771, ID_UPDATE = 32772, ID_SYSTEM_CHECK = 32773 };
  enum { IDT_NOTICE = 101, IDT_AUTO_CHECK = 109, IDT_UPDATE_CHECK = 200, IDT_UPDATE_REMINDER = 201 };
  static constexpr int kButtonCount = 28;

  CTarvoClientDlg();
  ~CTarvoClientDlg() override;

  // Timer handler (timers are QTimers named "timer<id>"); public so that a
  // test can fast-forward one.
  void OnTimer(int nIDEvent);
  // Menu commands 32771, 32772 and 32773.
  void OnCommand(int nID);
  // Private messages 1126, 1128 and 1130.
  void OnClientMessage(int message);
  // Device arrival, as the window system would deliver it.
  void OnDeviceArrival();

  // The pages (tests and other windows).
  CDlgRecharge& RechargePage() { return m_dlgRecharge; }
  CDlgMyTarvo& AccountPage() { return m_dlgMyTarvo; }
  CCDlgJiFen& PointsPage() { return m_dlgJiFen; }
  DlgBuCZ& BuCZPage() { return m_dlgBuCZ; }
  // The pages in the order the panes list them.
  std::array<CSubDlg*, 10> Pages();
  CGdipButton* CurrentTab() const { return m_pCurTab; }
  CGdipButton* CurrentSubTab() const { return m_pCurSubTab; }
  QMenu& MainMenu() { return m_menu; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;
  bool event(QEvent* event) override;

  void SetupLayout();
  void CreatePanes();
  void HideAllPanes();
  void SelectTab(CGdipButton* tab);
  void SelectSubTab(CGdipButton* tab);
  void ShowRechargePane();
  void ShowAccountPane();
  void ShowPane(CSubDlg& page, int tabId);
  // Shows `page` above everything else of the content area (the only place
  // that shows a page).
  void ShowPage(CSubDlg& page);
  void OnButton(int id);
  void UpdateNoticeLine();
  void OnNoticeClicked();
  void OpenServicePage(int id);
  void OpenChatPage(int id);
  void SendSupportMail();
  void ShowMainMenu();
  void ShowSettings();
  void OnUpdateChecked(int result);
  CGdipButton* Button(int id);

 private:
  CDlgRecharge m_dlgRecharge;
  CDlgMyTarvo m_dlgMyTarvo;
  CDlgRecord m_dlgRecord;
  CDlgPayLife m_dlgPayLife;
  CCDlgJiFen m_dlgJiFen;
  DlgBuCZ m_dlgBuCZ;
  CDlgUserInfo m_dlgUserInfo;
  CDlgModify m_dlgModify;
  CDlgBuy m_dlgBuy;
  CDlgBindDevice m_dlgBindDevice;
  std::array<CGdipButton, kButtonCount> m_buttons;
  std::array<CMyStatic, 6> m_labels;
  QMenu m_menu;
  std::unique_ptr<ArrivalNotifier> m_hDevNotify;
  CGdipButton* m_pCurTab = nullptr;
  CGdipButton* m_pCurSubTab = nullptr;
  QTimer m_timerNotice;
  QTimer m_timerAutoCheck;
  QTimer m_timerUpdateCheck;
  QTimer m_timerUpdateReminder;
  UpdateCheckRunner m_updateCheck;
};
