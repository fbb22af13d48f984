/*
 * Builds the login dialog and sends the name and password. OnInitDialog lays out the edits,
 * buttons and links, then starts watching for devices. The login button and the Enter key both
 * lead to OnBnClickedLogin, which checks the inputs and has LoginThread call the server on a
 * worker behind the wait dialog. DoModal wraps the base class's modal loop, so that the register
 * button can end one showing, run CDlgReg and bring the login dialog back.
 */
#include "CDlgLogin.h"

#include <QKeyEvent>

#include "ArrivalNotifier.h"
#include "CDlgReg.h"
#include "CTarvoClientApp.h"
#include "MsgDialog.h"
#include "OperatorSite.h"
#include "TerminalArrival.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/ShellOpen.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kEditBorder(132, 195, 242);
const QColor kEditBorderPointed(240, 40, 30);
const QColor kButtonText(40, 40, 40);
const QColor kLinkText(161, 205, 246);
const QColor kLinkPointed(200, 160, 150);

// The edits are members that also get a Qt parent. Members are destroyed before the QWidget base,
// so each edit leaves the parent's child list before the parent would delete its children.
void SetupEdit(CAdvEdit& edit, QWidget* parent, int id, int x, int y) {
  edit.setParent(parent);
  SetDlgCtrlID(&edit, id);
  edit.setFont(GetCachedFont(12, false));
  edit.setGeometry(x, y, 132, 21);
  edit.SetBorderColor(kEditBorder, kEditBorderPointed);
  edit.show();
}

}  // namespace

CDlgLogin::CDlgLogin() : CBaseDlg(IDD, true) {}

// Defined here and not in the header, because the unique_ptr needs the complete ArrivalNotifier
// type to delete it.
CDlgLogin::~CDlgLogin() = default;

bool CDlgLogin::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_LOGIN_BACK);
  CBaseDlg::OnInitDialog();

  struct PictureLayout {
    CGdipButton& button;
    int id;
    const char* caption;
    int x;
    void (CDlgLogin::*handler)();
  };
  for (const PictureLayout& item : {PictureLayout{m_btnLogin, IDC_LOGIN, "登录", 566, &CDlgLogin::OnBnClickedLogin},
                                  PictureLayout{m_btnRegister, IDC_REGISTER, "注册", 642,
                                              &CDlgLogin::OnBnClickedRegister}}) {
    item.button.setParent(this);
    SetDlgCtrlID(&item.button, item.id);
    item.button.setText(GbkToQString(item.caption));
    SetupImageTextButton(item.button, skin::IDP_LOGIN_BUTTON, item.x, 328, 13, true, kButtonText, kButtonText);
    item.button.show();
    // The handler is copied into the lambda, because the layout rows are temporaries that are gone
    // by the time a click arrives.
    connect(&item.button, &QAbstractButton::clicked, this, [this, handler = item.handler] { (this->*handler)(); });
  }

  struct LinkLayout {
    CGdipButton& button;
    int id;
    const char* caption;
    int x;
    const char* page;
  };
  for (const LinkLayout& item : {LinkLayout{m_btnAbout, IDC_ABOUT, "关于我们", 330, "about/2014-04-10/1910.html"},
                               LinkLayout{m_btnContact, IDC_CONTACT, "联系我们", 395, "else/contact.html"},
                               LinkLayout{m_btnOnlineReg, IDC_ONLINE_REG, "在线注册", 460, "Login/regedit.html"},
                               LinkLayout{m_btnFindPwd, IDC_FIND_PWD, "找回密码", 525, "Login/password.html"}}) {
    item.button.setParent(this);
    SetDlgCtrlID(&item.button, item.id);
    item.button.setText(GbkToQString(item.caption));
    SetupTextButton(item.button, item.x, 398, 12, false, kLinkText, kLinkPointed);
    item.button.setCursor(Qt::PointingHandCursor);
    item.button.show();
    connect(&item.button, &QAbstractButton::clicked, this, [this, page = item.page] { OpenSitePage(page); });
  }

  SetupEdit(m_editLoginName, this, IDC_LOGIN_NAME, 239, 331);
  m_editLoginName.SetPlaceholder(GbkToQString("邮箱或手机号"));
  SetupEdit(m_editPassword, this, IDC_PASSWORD, 417, 331);
  m_editPassword.setEchoMode(QLineEdit::Password);
  // The window itself holds the first focus, so the placeholder stays shown
  // until the user enters the edit.
  setFocusPolicy(Qt::StrongFocus);
  setFocus();

  m_hDevNotify = std::make_unique<ArrivalNotifier>([this] { OnDeviceArrival(); });
  return true;
}

void CDlgLogin::OnDeviceArrival() { OnTerminalArrival(); }

// Enter logs in from whichever control has the focus; repeats of a held key are swallowed, so one
// press sends one login. Escape returns true with no action, and other keys return false.
bool CDlgLogin::PreTranslateMessage(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!event->isAutoRepeat()) OnBnClickedLogin();
    return true;
  }
  return event->key() == Qt::Key_Escape;
}

void CDlgLogin::OnBnClickedLogin() {
  if (m_editLoginName.IsEmpty()) {
    m_editLoginName.setFocus();
    ClientMessageBox(this, GbkToQString("请输入邮箱或手机号"));
    return;
  }
  if (m_editPassword.text().isEmpty()) {
    m_editPassword.setFocus();
    ClientMessageBox(this, GbkToQString("请您输入密码后再登录"));
    return;
  }
  m_strLoginName = QStringToGbk(m_editLoginName.text());
  m_strPassword = QStringToGbk(m_editPassword.text());
  // The worker gets its own copies of both strings, so it reads neither the edits nor the dialog's
  // members from its thread.
  const std::string name = m_strLoginName;
  const std::string password = m_strPassword;
  if (DoModalWorker([name, password] { return LoginThread(name, password); }, kWaitFirstLine, this) == IDOK)
    EndDialog(IDOK);
}

// A register click and an ordinary close both end the base loop with IDCANCEL; m_bRegisterAsked
// tells them apart. The result of the registration dialog is ignored, so the login dialog shows
// again however it ended.
int CDlgLogin::DoModal() {
  for (;;) {
    const int result = CBaseDlg::DoModal();
    if (!m_bRegisterAsked) return result;
    // Hiding a dialog ends its modal loop: the registration runs between two
    // showings of the same dialog.
    m_bRegisterAsked = false;
    CDlgReg dlg;
    dlg.SetOwner(this);
    dlg.DoModal();
  }
}

void CDlgLogin::OnBnClickedRegister() {
  m_bRegisterAsked = true;
  EndDialog(IDCANCEL);
}

void CDlgLogin::OpenSitePage(const char* path) {
  // The address is captured by value below, so the callback can still show it after this function
  // has returned.
  const std::string address = OperatorPage(path);
  ShellOpen(GbkToQString(address), this, [this, address] { ClientMessageBox(this, GbkToQString(address)); });
}

// Writes the reply straight into the shared application object on the worker thread, so other code
// must leave m_LoginResponse alone until DoModalWorker has returned.
int LoginThread(const std::string& loginName, const std::string& password) {
  return RunWorkerCall(
      [&](HttpInterface& http) { http.Login(loginName, password, GetClientApp().m_LoginResponse); });
}
