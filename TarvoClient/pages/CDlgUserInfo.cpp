/*
 * Edits the profile that came with the login. OnInitDialog builds the controls and fills them from
 * the application's login reply, with the city list always derived from the selected province.
 * Saving copies the fields on the UI thread, checks them, and only then lets a worker send the
 * copy, so the worker reads no widget.
 */
#include "pages/CDlgUserInfo.h"

#include <QPainter>
#include <tuple>
#include <type_traits>

#include "AccountRules.h"
#include "CTarvoClientApp.h"
#include "ClientMessages.h"
#include "InputChecks.h"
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

const QColor kStaticText(56, 56, 56);
const QColor kButtonText(255, 251, 240);
constexpr int kBoxHeight = 22;

struct LabelRow {
  const char* text;
  int y;
};
// The heading first (19 px bold), then the field labels (15 px regular).
const LabelRow kLabels[] = {{"个人资料:", 23}, {"真实姓名:", 123}, {"所在省:", 162},
                            {"所在城市:", 200}, {"电话:", 233},     {"手机号码:", 271},
                            {"电子邮箱:", 307}, {"地址:", 343},     {"邮编:", 381}};

// Selects the first item that begins with `prefix` (when there is one).
void SelectPrefix(QComboBox& combo, const CString& prefix) {
  const int index = combo.findText(GbkToQString(prefix), Qt::MatchStartsWith);
  if (index >= 0) combo.setCurrentIndex(index);
}

}  // namespace

CDlgUserInfo::CDlgUserInfo(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgUserInfo::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();

  for (auto [button, id, caption, x] : {std::tuple{&m_btnSave, int(IDC_SAVE), "保存", 100},
                                        std::tuple{&m_btnBack, int(IDC_BACK), "返回", 200}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    button->setText(GbkToQString(caption));
    SetupImageTextButton(*button, skin::IDP_PROFILE_BUTTON, x, 450, 15, false, kButtonText, kButtonText);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
  }
  connect(&m_btnSave, &QAbstractButton::clicked, this, [this] { OnBnClickedSave(); });
  // The page does not close itself; it only asks the main window to show the other pane.
  connect(&m_btnBack, &QAbstractButton::clicked, this, [] { PostToMainWindow(WM_SHOW_RECHARGE); });

  // Texts and label controls are paired by index, so a row added to one array alone stops the
  // build.
  static_assert(std::size(kLabels) == std::extent_v<decltype(m_lblTexts)>);
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    m_lblTexts[i].SetTextColor(kStaticText);
    CreateLabel(m_lblTexts[i], GbkToQString(kLabels[i].text), this, 23, kLabels[i].y, i == 0, i == 0 ? 19 : 15);
  }

  struct BoxLayout {
    QWidget& box;
    int id, y, width;
  };
  // Each box takes the y of its label in kLabels, for instance 162 for the province, so a row must
  // be moved in both places.
  for (const BoxLayout& item : {BoxLayout{m_editName, IDC_NAME, 123, 95}, BoxLayout{m_cmbProvince, IDC_PROVINCE, 162, 95},
                                BoxLayout{m_cmbCity, IDC_CITY, 200, 95}, BoxLayout{m_editTel, IDC_TEL, 233, 195},
                                BoxLayout{m_editMobile, IDC_MOBILE, 271, 195}, BoxLayout{m_editEmail, IDC_EMAIL, 307, 195},
                                BoxLayout{m_editAddress, IDC_ADDRESS, 343, 295},
                                BoxLayout{m_editPostcode, IDC_POSTCODE, 381, 95}}) {
    item.box.setParent(this);
    SetDlgCtrlID(&item.box, item.id);
    item.box.setFont(GetCachedFont(12, false));
    item.box.setGeometry(123, item.y, item.width, kBoxHeight);
    item.box.show();
  }
  m_editName.setReadOnly(true);
  m_editEmail.setReadOnly(true);
  // The hyphen is let in for numbers with an area code: four digits, a hyphen and eight digits
  // make 13 characters, which just fits the limit set below.
  m_editTel.SetExtraChar(QLatin1Char('-'));
  m_editMobile.SetExtraChar(QLatin1Char('-'));
  SetInputLimit(m_editTel, {13});
  SetInputLimit(m_editMobile, {13});
  SetInputLimit(m_editPostcode, {6});

  const tagLoginResponse& login = GetClientApp().m_LoginResponse;
  m_editName.setText(GbkToQString(login.username));
  m_editTel.setText(GbkToQString(login.tel));
  m_editMobile.setText(GbkToQString(login.mobiltel));
  m_editEmail.setText(GbkToQString(login.email));
  m_editAddress.setText(GbkToQString(login.address));
  m_editPostcode.setText(GbkToQString(login.postcode));

  // The "choose" item goes in first, so index 0 means that no province is chosen.
  m_cmbProvince.addItem(GbkToQString(kChooseItem));
  FillComboFromMap(m_cmbProvince, HttpInterface().GetMapProv());
  m_cmbProvince.setCurrentIndex(0);
  if (!login.provincename.empty()) SelectPrefix(m_cmbProvince, login.provincename);
  // Called by hand because the signal is not connected yet. The city can be selected only after
  // this, since the refill empties its list; connecting earlier would refill it during the setup
  // as well.
  OnSelChangeProvince();
  if (!login.cityname.empty()) SelectPrefix(m_cmbCity, login.cityname);
  // From now on the user's choices refill the city list.
  connect(&m_cmbProvince, &QComboBox::currentIndexChanged, this, [this] { OnSelChangeProvince(); });
  return true;
}

void CDlgUserInfo::OnEraseBkgnd(QPainter& dc) {
  CSubDlg::OnEraseBkgnd(dc);
  dc.fillRect(QRect(0, 2, 828, 68), QColor(248, 248, 248));
  dc.setPen(QColor(219, 219, 219));
  dc.setBrush(Qt::NoBrush);
  // One less each way than the filled area: a one pixel outline reaches one pixel past the
  // rectangle's size, so 827 by 67 frames exactly 828 by 68.
  dc.drawRect(QRect(0, 2, 827, 67));
}

// A city chosen before is dropped with the old list, and the selection goes back to the "choose"
// item, so after a change of province the user has to pick a city again.
void CDlgUserInfo::OnSelChangeProvince() {
  m_cmbCity.clear();
  const CString province = QStringToGbk(m_cmbProvince.currentText());
  m_cmbCity.addItem(GbkToQString(kChooseItem));
  FillComboFromMap(m_cmbCity, HttpInterface().GetCityInProv(province));
  m_cmbCity.setCurrentIndex(0);
}

void CDlgUserInfo::OnBnClickedSave() {
  // The values are matched to the fields by position, and the order here (postcode, address,
  // province, city) differs from that of m_UserInfo below (province, city, address, postcode). All
  // of them are text, so a swap would compile unnoticed.
  const ProfileForm form{QStringToGbk(m_editTel.text()),      QStringToGbk(m_editMobile.text()),
                         QStringToGbk(m_editPostcode.text()), QStringToGbk(m_editAddress.text()),
                         QStringToGbk(m_cmbProvince.currentText()), QStringToGbk(m_cmbCity.currentText())};
  // An empty text means the form is acceptable; otherwise the text is the message, and nothing is
  // sent.
  if (const std::string problem = ProfileFormProblem(form); !problem.empty()) {
    ClientMessageBox(this, GbkToQString(problem));
    return;
  }
  // Kept in a member because the worker reads it while the wait dialog is up.
  m_UserInfo = {form.tel, form.mobile, form.province, form.city, form.address, form.postcode};
  // Success or failure, the page keeps what was entered.
  DoModalWorker([this] { return UserInfoThread(); }, kWaitFirstLine, this);
}

// Runs on the worker thread and touches only m_UserInfo, which OnBnClickedSave filled before the
// start.
int CDlgUserInfo::UserInfoThread() {
  return RunWorkerCall([this](HttpInterface& http) { http.UserInfo(m_UserInfo); });
}
