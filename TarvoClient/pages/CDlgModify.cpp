/*
 * Collects the old password, the new one and its confirmation, checks them locally and has a
 * worker send the change while the user waits. Submitting first copies the boxes into GBK members,
 * because the worker reads those and not the widgets. Members and boxes are cleared only after
 * success, so a refused or failed change leaves the typed text in place for another try.
 */
#include "pages/CDlgModify.h"

#include <QPainter>
#include <tuple>
#include <type_traits>

#include "AccountRules.h"
#include "CTarvoClientApp.h"
#include "ClientMessages.h"
#include "MsgDialog.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/InputLimit.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

// One line of the form. A row's index in kRows is also its index in m_lblTexts and
// m_editPasswords, and OnBnClickedSubmit takes 0, 1 and 2 as old, new and confirmation, so the
// rows must keep their order.
struct PasswordRow {
  const char* label;
  int labelX;
  int id;
  int y;
};
// Old password, new password, confirmation.
const PasswordRow kRows[] = {{"原密码：", 200, CDlgModify::IDC_OLD_PASSWORD, 34},
                             {"新密码：", 200, CDlgModify::IDC_NEW_PASSWORD, 73},
                             {"确认新密码：", 170, CDlgModify::IDC_CONFIRM, 112}};

}  // namespace

CDlgModify::CDlgModify(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgModify::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  // A row added without a label to hold it stops the build here.
  static_assert(std::size(kRows) == std::extent_v<decltype(m_lblTexts)>);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    CreateLabel(m_lblTexts[i], GbkToQString(kRows[i].label), this, kRows[i].labelX, kRows[i].y, false, 15);
    CAdvEdit& box = m_editPasswords[i];
    box.setParent(this);
    SetDlgCtrlID(&box, kRows[i].id);
    box.setFont(GetCachedFont(12, false));
    box.setEchoMode(QLineEdit::Password);
    SetInputLimit(box, {kMaxPasswordBytes});
    box.setGeometry(285, kRows[i].y, 146, 24);
    box.show();
  }

  for (auto [button, id, caption, x] : {std::tuple{&m_btnSubmit, int(IDC_SUBMIT), "提交", 285},
                                        std::tuple{&m_btnBack, int(IDC_BACK), "返回", 365}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    button->setText(GbkToQString(caption));
    SetupImageTextButton(*button, skin::IDP_PASSWORD_BUTTON, x, 150, 15, false, Qt::white, Qt::white);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
  }
  connect(&m_btnSubmit, &QAbstractButton::clicked, this, [this] { OnBnClickedSubmit(); });
  connect(&m_btnBack, &QAbstractButton::clicked, this, [] { PostToMainWindow(WM_SHOW_RECHARGE); });
  return true;
}

void CDlgModify::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  dc.fillRect(QRect(4, 4, 826, 188), QColor(248, 248, 248));
  dc.setPen(QColor(219, 219, 219));
  dc.setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen reaches one pixel past its rectangle's size, so 825 x
  // 187 puts it on the last column and row of the 826 x 188 fill, x 829 and y 191.
  dc.drawRect(QRect(4, 4, 825, 187));
}

void CDlgModify::OnBnClickedSubmit() {
  m_strOldPassword = QStringToGbk(m_editPasswords[0].text());
  m_strNewPassword = QStringToGbk(m_editPasswords[1].text());
  m_strConfirmation = QStringToGbk(m_editPasswords[2].text());
  // An empty text means the three entries are acceptable; otherwise it is the message to show, and
  // the server is not called.
  if (const std::string problem = PasswordChangeProblem(m_strOldPassword, m_strNewPassword, m_strConfirmation);
      !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  if (DoModalWorker([this] { return ModifyPwdThread(); }, kWaitFirstLine, this) != IDOK) return;
  ClientMessageBox(this, GbkToQString("密码修改成功！"));
  m_strOldPassword.clear();
  m_strNewPassword.clear();
  m_strConfirmation.clear();
  for (CAdvEdit& box : m_editPasswords) box.clear();
}

// Runs as the worker's job; its result comes back through DoModalWorker, where anything but IDOK
// skips the success message and the clearing.
int CDlgModify::ModifyPwdThread() {
  return RunWorkerCall([this](HttpInterface& http) {
    http.ModifyPwd(GetClientApp().m_PwdRecord.userid, m_strOldPassword, m_strNewPassword);
  });
}
