/*
 * Collects the registration data and runs three server or terminal requests from one dialog. Each
 * request follows the same path: the click handler prepares members on the UI thread,
 * DoModalWorker runs the matching ...Thread method behind the wait dialog, and the handler goes on
 * only after IDOK. The SMS request must come before the registration, because RegisterFormProblem
 * is given the code and the mobile number that request stored. A one-second timer keeps the SMS
 * button hidden during the wait.
 */
#include "CDlgReg.h"

#include <type_traits>

#include "ArrivalNotifier.h"
#include "InputChecks.h"
#include "MsgDialog.h"
#include "TerminalArrival.h"
#include "controls/ClientMessageBox.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/InputLimit.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

const QColor kFieldBack(137, 171, 206);
const QColor kStaticText(210, 210, 210);
const QColor kButtonText(40, 40, 40);
constexpr int kEditWidth = 120;
constexpr int kEditHeight = 20;
constexpr int kLabelGap = 8;
constexpr const char* kMobileName = "手机号码";

// The texts in front of the fields, right-aligned to the field's left edge.
struct FieldLabel {
  // fieldX is the left edge of the edit and not of the text; OnInitDialog works out the label's
  // own position from it.
  const char* text;
  int fieldX, y;
};
const FieldLabel kFieldLabels[] = {
    {"电子邮箱：", 256, 207},   {"用户名：", 256, 244}, {"密码：", 256, 281},   {"确认密码：", 256, 319},
    {"终端ID：", 256, 354},     {"手机号码：", 591, 207}, {"短信验证码：", 591, 244}, {"地址：", 591, 281},
    {"邮编：", 591, 319},       {"城市：", 591, 354},
};

}  // namespace

CDlgReg::CDlgReg() : CBaseDlg(IDD, true) {
  m_timerCountdown.setParent(this);
  m_timerCountdown.setObjectName(QStringLiteral("timer8"));
  connect(&m_timerCountdown, &QTimer::timeout, this, [this] { OnTimer(IDT_COUNTDOWN); });
  m_lblCountdown.setObjectName(QStringLiteral("countdown"));
  m_lblSerial.setObjectName(QStringLiteral("serial"));
}

// The notifier's callback captures this, so it is dropped before the other members are destroyed.
CDlgReg::~CDlgReg() { m_hDevNotify.reset(); }

void CDlgReg::SetupEdit(CAdvEdit& edit, int id, int x, int y, int width) {
  edit.setParent(this);
  SetDlgCtrlID(&edit, id);
  edit.setFont(GetCachedFont(12, false));
  edit.setGeometry(x, y, width, kEditHeight);
  edit.SetBackColor(kFieldBack);
  edit.SetTextColor(Qt::white);
  edit.show();
}

bool CDlgReg::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_REG_BACK);
  CBaseDlg::OnInitDialog();

  struct ButtonLayout {
    CGdipButton& button;
    int id;
    const char* caption;
    int picture, x, y, fontHeight;
    bool bold;
    void (CDlgReg::*handler)();
  };
  for (const ButtonLayout& item :
       {ButtonLayout{m_btnRegister, IDC_REGISTER, "注册", skin::IDP_REG_BUTTON, 495, 408, 13, true,
                     &CDlgReg::OnBnClickedRegister},
        ButtonLayout{m_btnBack, IDC_BACK, "返回", skin::IDP_REG_BUTTON, 407, 408, 13, true, &CDlgReg::OnBnClickedBack},
        ButtonLayout{m_btnGetPosId, IDC_GET_POSID, "获取", skin::IDP_SMALL_BUTTON, 390, 354, 12, false,
                     &CDlgReg::OnBnClickedGetPosId},
        ButtonLayout{m_btnGetSms, IDC_GET_SMS, "获取", skin::IDP_SMALL_BUTTON, 665, 245, 12, false,
                     &CDlgReg::OnBnClickedGetSms}}) {
    item.button.setParent(this);
    SetDlgCtrlID(&item.button, item.id);
    item.button.setText(GbkToQString(item.caption));
    SetupImageTextButton(item.button, item.picture, item.x, item.y, item.fontHeight, item.bold, kButtonText,
                         kButtonText);
    item.button.setCursor(Qt::PointingHandCursor);
    item.button.show();
    connect(&item.button, &QAbstractButton::clicked, this, [this, handler = item.handler] { (this->*handler)(); });
  }

  SetupEdit(m_editEmail, IDC_EMAIL, 256, 207, kEditWidth);
  SetupEdit(m_editUserName, IDC_USERNAME, 256, 244, kEditWidth);
  SetInputLimit(m_editUserName, {50});
  SetupEdit(m_editPassword, IDC_PASSWORD, 256, 281, kEditWidth);
  m_editPassword.setEchoMode(QLineEdit::Password);
  SetupEdit(m_editPassword2, IDC_PASSWORD2, 256, 319, kEditWidth);
  m_editPassword2.setEchoMode(QLineEdit::Password);
  SetupEdit(m_editPosId, IDC_POSID, 256, 354, kEditWidth);
  // The terminal id cannot be typed; OnBnClickedGetPosId fills the edit with what the worker read.
  m_editPosId.setReadOnly(true);
  SetupEdit(m_editMobile, IDC_MOBILE, 591, 207, kEditWidth);
  SetInputLimit(m_editMobile, {11, true});
  SetupEdit(m_editSmsCode, IDC_SMS_CODE, 591, 244, 60);
  SetInputLimit(m_editSmsCode, {6, false, true});
  SetupEdit(m_editAddress, IDC_ADDRESS, 591, 281, kEditWidth);
  SetupEdit(m_editPostcode, IDC_POSTCODE, 591, 319, kEditWidth);
  SetInputLimit(m_editPostcode, {6, true});

  m_cmbCity.setParent(this);
  SetDlgCtrlID(&m_cmbCity, IDC_CITY);
  m_cmbCity.setFont(GetCachedFont(12, false));
  m_cmbCity.setGeometry(591, 354, 80, kEditHeight);
  m_cmbCity.SetBackColor(kFieldBack);
  FillComboFromMap(m_cmbCity, HttpInterface().GetMapCityInfo());
  m_cmbCity.setCurrentIndex(0);
  m_cmbCity.show();

  // The table and the label array must have the same length, as the loop uses one index for both;
  // adding a row without enlarging m_lblFields stops the build.
  static_assert(std::size(kFieldLabels) == std::extent_v<decltype(m_lblFields)>);
  for (std::size_t i = 0; i < std::size(kFieldLabels); ++i) {
    const FieldLabel& row = kFieldLabels[i];
    m_lblFields[i].SetTextColor(kStaticText);
    // The width is known only once the label has been created, so it starts at x 0 and is then
    // moved. A 60 pixel wide text for the field at 256 goes to 256 - 8 - 60 = 188 and ends 8
    // pixels before the edit.
    const int width = CreateLabel(m_lblFields[i], GbkToQString(row.text), this, 0, row.y + 2, false, 12);
    m_lblFields[i].move(row.fieldX - kLabelGap - width, row.y + 2);
  }

  // Both labels start empty and hidden. The countdown sits where the SMS button is and takes its
  // place while the button is hidden.
  for (auto [label, x] : {std::pair{&m_lblCountdown, 655}, std::pair{&m_lblSerial, 735}}) {
    label->SetTextColor(kStaticText);
    CreateLabel(*label, QString(), this, x, 245, false, 12);
    label->hide();
  }

  m_hDevNotify = std::make_unique<ArrivalNotifier>([this] { OnDeviceArrival(); });
  return true;
}

void CDlgReg::OnDeviceArrival() { OnTerminalArrival(); }

// The values are matched to the RegisterForm members by position. All are strings, so a swapped
// pair would still compile and send the wrong data.
RegisterForm CDlgReg::TakeValues() const {
  return {QStringToGbk(m_editEmail.text()),  QStringToGbk(m_editUserName.text()),
          QStringToGbk(m_editPassword.text()), QStringToGbk(m_editPassword2.text()),
          QStringToGbk(m_editPosId.text()),    QStringToGbk(m_editMobile.text()),
          QStringToGbk(m_editSmsCode.text())};
}

// A failed read leaves the id already shown in the edit untouched.
void CDlgReg::OnBnClickedGetPosId() {
  if (DoModalWorker([this] { return GetPosIdThread(); }, kWaitFirstLine, this) != IDOK) return;
  m_editPosId.setText(GbkToQString(m_strPosId));
  update();
}

void CDlgReg::OnBnClickedGetSms() {
  const RegisterForm form = TakeValues();
  m_timerCountdown.stop();
  if (!CheckMobile(form.mobile, kMobileName)) return;
  // The label starts at 60 without the timer, so the first tick has to show 59.
  m_nCountdown = 59;
  // The worker takes the number from this member, since widgets may be read only on the UI thread.
  m_strSmsAsked = form.mobile;
  if (DoModalWorker([this] { return GetSmsThread(); }, kWaitFirstLine, this) != IDOK) return;
  // Reached only after success, so after a failed request the button stays visible and can be
  // pressed again at once.
  m_btnGetSms.hide();
  SetTextAutoSize(GbkToQString("60秒后再获取"), &m_lblCountdown);
  m_lblCountdown.show();
  SetTextAutoSize(GbkToQString("序号：" + m_strPwdSeq), &m_lblSerial);
  m_lblSerial.show();
  m_timerCountdown.start(kCountdownMs);
}

// Shows the current count and then lowers it. Ticks 1 to 59 show 59 down to 1; tick 60 finds 0,
// stops the timer and brings the button back, which makes the full 60 seconds.
void CDlgReg::OnTimer(int nIDEvent) {
  if (nIDEvent != IDT_COUNTDOWN) return;
  if (m_nCountdown >= 1) {
    SetTextAutoSize(GbkToQString(std::to_string(m_nCountdown) + "秒后再获取"), &m_lblCountdown);
    --m_nCountdown;
    return;
  }
  m_timerCountdown.stop();
  m_lblCountdown.hide();
  m_lblSerial.hide();
  m_btnGetSms.show();
}

void CDlgReg::OnBnClickedRegister() {
  const RegisterForm form = TakeValues();
  if (const std::string problem = RegisterFormProblem(form, m_strDyPwd, m_strSmsMobile); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  // Filled by position on the UI thread before the worker starts. Address and postcode are read
  // from their edits here because TakeValues does not return them.
  m_RegisterInfo = {form.email,
                    form.username,
                    form.password,
                    form.posid,
                    QStringToGbk(m_cmbCity.currentText()),
                    form.mobile,
                    QStringToGbk(m_editAddress.text()),
                    QStringToGbk(m_editPostcode.text())};
  // On failure the code and its mobile number are kept, so the user can try again without asking
  // for a new SMS.
  if (DoModalWorker([this] { return RegisterThread(); }, kWaitFirstLine, this) != IDOK) return;
  // The code has served its purpose.
  m_strDyPwd.clear();
  m_strSmsMobile.clear();
  ClientMessageBox(this, GbkToQString("注册成功"));
  EndDialog(IDOK);
}

// Ends with IDOK just as a successful registration does, so the result does not tell a caller
// whether an account was created.
void CDlgReg::OnBnClickedBack() {
  m_hDevNotify.reset();
  EndDialog(IDOK);
}

int CDlgReg::GetPosIdThread() {
  return RunWorkerCall([this](HttpInterface& http) {
    CString posId;
    http.GetPosID(posId);
    m_strPosId = posId;
  });
}

// Serial, code and mobile number are stored together after the call, so the three belong to the
// same request. If the call throws, the values of the previous request stay in place.
int CDlgReg::GetSmsThread() {
  const CString mobile = m_strSmsAsked;
  return RunWorkerCall([this, &mobile](HttpInterface& http) {
    std::string pwdseq;
    std::string dypwd;
    http.GetSMSpwd(mobile, pwdseq, dypwd);
    m_strPwdSeq = pwdseq;
    m_strDyPwd = dypwd;
    m_strSmsMobile = mobile;
  });
}

int CDlgReg::RegisterThread() {
  return RunWorkerCall([this](HttpInterface& http) { http.Register(m_RegisterInfo); });
}
