// The main window's buttons and labels, placed as the layout gives them.
#include "CAutoUpdater.h"
#include "CTarvoClientApp.h"
#include "CTarvoClientDlg.h"
#include "OperatorSite.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"

namespace {

enum class Kind {
  Tab,      // plain and selected picture, no caption
  Picture,  // picture without caption
  Icon,     // picture with a left-aligned caption over it
  Text,     // caption only
};

// One row describes one button, with x and y in window coordinates. The font, weight and colours
// of a Tab row are not used, since its pictures carry the lettering.
struct ButtonSpec {
  int id;
  Kind kind;
  int x, y;
  // The plain picture's id; a Tab also uses the id after it, while Text rows hold 0, which is not
  // read.
  int picture;
  const char* caption;  // GBK; null for a caption that comes from elsewhere
  QColor normal, pointed;
  int font;
  bool bold;
  const char* tip;
  bool hidden;
};

const QColor kLink(57, 123, 192), kGrey(154, 154, 154), kIconText(48, 82, 120), kDark(21, 21, 21),
    kBlue(0, 102, 204), kVisited(159, 85, 170), kNoticeTitle(204, 7, 4);

using D = CTarvoClientDlg;

// Row i configures m_buttons[i], so the order ties the two arrays together, and ids must be unique
// because Button returns the first match. The tabs follow each other in steps of 40 and the
// service icons in steps of 35, from 381 to 521. Some rows share a place: IDC_TAB_PROMOTION lies
// on IDC_TAB_BUCZ at y 257 and IDC_TAB_SPARE on IDC_TAB_POINTS at y 217, with the hidden flag
// deciding which one appears. The leading spaces of the icon captions leave room for the picture.
const ButtonSpec kButtons[CTarvoClientDlg::kButtonCount] = {
    {D::IDC_TAB_RECHARGE, Kind::Tab, 0, 137, skin::IDP_TAB_RECHARGE, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_TAB_RECORDS, Kind::Tab, 0, 177, skin::IDP_TAB_RECORDS, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_TAB_POINTS, Kind::Tab, 0, 217, skin::IDP_TAB_POINTS, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_TAB_BUCZ, Kind::Tab, 0, 257, skin::IDP_TAB_BUCZ, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_TAB_PAYLIFE, Kind::Tab, 0, 297, skin::IDP_TAB_PAYLIFE, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_TAB_PROMOTION, Kind::Tab, 0, 257, skin::IDP_TAB_PROMOTION, "", {}, {}, 12, false, nullptr, true},
    {D::IDC_TAB_SPARE, Kind::Tab, 0, 217, skin::IDP_TAB_SPARE, "", {}, {}, 12, false, nullptr, true},
    {D::IDC_SUBTAB_ACCOUNT, Kind::Tab, 779, 129, skin::IDP_SUBTAB_ACCOUNT, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_SUBTAB_RECHARGE, Kind::Tab, 893, 129, skin::IDP_SUBTAB_RECHARGE, "", {}, {}, 12, false, nullptr, false},
    {D::IDC_PROFILE, Kind::Text, 320, 142, 0, "用户资料", kLink, kGrey, 12, false, nullptr, false},
    {D::IDC_PASSWORD, Kind::Text, 380, 142, 0, "修改密码", kLink, kGrey, 12, false, nullptr, false},
    {D::IDC_BIND, Kind::Text, 400, 142, 0, "绑定终端", kLink, kGrey, 12, false, nullptr, true},
    {D::IDC_LOGOUT, Kind::Text, 900, 142, 0, "安全退出", kLink, kGrey, 12, false, nullptr, true},
    {D::IDC_NOTICE, Kind::Text, 118, 101, 0, nullptr, kBlue, kVisited, 15, true, nullptr, false},
    {D::IDC_MENU, Kind::Picture, 918, 0, skin::IDP_MAIN_MENU, "", {}, {}, 12, false, "主菜单", false},
    {D::IDC_APPS_HEAD, Kind::Text, 34, 350, 0, "Tarvo应用", QColor(97, 155, 215), QColor(97, 155, 215), 16, false,
     nullptr, false},
    {D::IDC_CARD_RECHARGE, Kind::Icon, 20, 381, skin::IDP_ICON_CARD, "      一卡通充值", kIconText, kDark, 12, false,
     nullptr, false},
    {D::IDC_MOBILE, Kind::Icon, 20, 416, skin::IDP_ICON_MOBILE, "      手机缴费", kIconText, kDark, 12, false, nullptr,
     false},
    {D::IDC_PHONE, Kind::Icon, 20, 451, skin::IDP_ICON_PHONE, "      固话宽带小灵通缴费", kIconText, kDark, 12, false,
     nullptr, false},
    {D::IDC_UTILITY, Kind::Icon, 20, 486, skin::IDP_ICON_UTILITY, "      水电煤缴费", kIconText, kDark, 12, false,
     nullptr, false},
    {D::IDC_LOTTERY, Kind::Icon, 20, 521, skin::IDP_ICON_LOTTERY, "      彩票购买", kIconText, kDark, 12, false,
     nullptr, true},
    {D::IDC_ADD, Kind::Icon, 20, 589, skin::IDP_ICON_ADD, " 　添加", kGrey, kDark, 12, false, nullptr, true},
    {D::IDC_MANAGE, Kind::Icon, 78, 589, skin::IDP_ICON_MANAGE, " 　管理", kGrey, kDark, 12, false, nullptr, true},
    {D::IDC_CHAT1, Kind::Icon, 6, 598, skin::IDP_ICON_CHAT1, "        客服1", kDark, kGrey, 11, false,
     "点击这里给我发消息", false},
    {D::IDC_CHAT2, Kind::Icon, 59, 598, skin::IDP_ICON_CHAT2, "        客服2", kDark, kGrey, 11, false,
     "点击这里给我发消息", false},
    {D::IDC_CHAT3, Kind::Icon, 112, 598, skin::IDP_ICON_CHAT3, "        客服3", kDark, kGrey, 11, false,
     "点击这里给我发消息", false},
    {D::IDC_MAIL, Kind::Text, 28, 661, 0, nullptr, kBlue, kVisited, 12, true, "点击这里给我发邮件", false},
    {D::IDC_MESSAGE, Kind::Text, 60, 679, 0, "我要留言", kBlue, kVisited, 12, true, "点击这里给我留言", false},
};

struct LabelSpec {
  const char* name;
  int x, y;
  QColor colour;
  int font;
  bool bold;
};

// The order must match the texts array in SetupLayout, which is paired with this one by index. The
// mailHead label at x 4 stands before the IDC_MAIL button at x 28 on the same line, y 661.
const LabelSpec kLabels[6] = {
    {"telephone", 8, 625, Qt::black, 12, true}, {"hours", 8, 643, Qt::black, 12, true},
    {"mailHead", 4, 661, kBlue, 12, true},      {"greeting", 182, 141, Qt::black, 15, false},
    {"version", 10, 708, Qt::black, 12, false}, {"farewell", 708, 708, Qt::black, 12, false},
};

}  // namespace

// Looks the id up in the static table, so it works even before SetupLayout has run. An id without
// a row gives null, and callers dereference the result at once, so pass only ids from the table.
CGdipButton* CTarvoClientDlg::Button(int id) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (kButtons[i].id == id) return &m_buttons[i];
  }
  return nullptr;
}

// To be run once per window: a second run would connect every clicked signal again, and one click
// would then reach OnButton twice.
void CTarvoClientDlg::SetupLayout() {
  for (int i = 0; i < kButtonCount; ++i) {
    const ButtonSpec& spec = kButtons[i];
    CGdipButton& button = m_buttons[i];
    button.setParent(this);
    SetDlgCtrlID(&button, spec.id);
    if (spec.caption != nullptr) button.setText(GbkToQString(spec.caption));
    // The row's caption is null; the address put here is what SendSupportMail later reads back as
    // the recipient.
    if (spec.id == IDC_MAIL) button.setText(QString::fromStdString(OperatorValue("SupportMail")));
    switch (spec.kind) {
      case Kind::Tab:
        button.LoadStdImage(spec.picture);
        // The selected picture's id must directly follow the plain one's. The button takes its
        // size from the plain picture.
        button.LoadAltImage(spec.picture + 1);
        button.resize(button.StdImageSize());
        button.move(spec.x, spec.y);
        break;
      case Kind::Picture:
      case Kind::Icon:
        SetupImageButton(button, spec.picture, spec.x, spec.y, spec.font, spec.bold, spec.normal, spec.pointed);
        break;
      case Kind::Text:
        SetupTextButton(button, spec.x, spec.y, spec.font, spec.bold, spec.normal, spec.pointed);
        break;
    }
    if (spec.tip != nullptr) SetToolTipText(button, GbkToQString(spec.tip), true);
    if (spec.id != IDC_APPS_HEAD) button.setCursor(Qt::PointingHandCursor);
    button.setVisible(!spec.hidden);
    connect(&button, &QAbstractButton::clicked, this, [this, id = spec.id] { OnButton(id); });
  }

  const CTarvoClientApp& app = GetClientApp();
  // Entry i goes to kLabels[i]. The literals, user name and version text are GBK and pass through
  // GbkToQString, while fromStdString reads the operator values as UTF-8, so the two conversions
  // cannot be swapped.
  const QString texts[6] = {
      GbkToQString("客服电话：") + QString::fromStdString(OperatorValue("ServiceTelephone")),
      GbkToQString("时间：周一至周五8:00-20:00"),
      GbkToQString("邮箱"),
      GbkToQString("您好：" + app.m_LoginResponse.username),
      GbkToQString(app.m_strVersion),
      GbkToQString("使用完毕请您安全退出，保存好自己的账号密码"),
  };
  for (int i = 0; i < 6; ++i) {
    const LabelSpec& spec = kLabels[i];
    m_labels[i].setObjectName(QString::fromLatin1(spec.name));
    m_labels[i].SetTextColor(spec.colour);
    CreateLabel(m_labels[i], texts[i], this, spec.x, spec.y, spec.bold, spec.font);
  }
}

void CTarvoClientDlg::UpdateNoticeLine() {
  std::map<CString, CString> notices;
  {
    CTarvoClientApp& app = GetClientApp();
    // The lock covers only the copy; the search and the redraw work without it.
    std::lock_guard lock(app.m_csNotice);
    notices = app.m_mapNewNotice;
  }
  CGdipButton* line = Button(IDC_NOTICE);
  const CString current = QStringToGbk(line->text());
  // The text shown is the map key and so marks the place in the rotation. With notices A, B and C,
  // B is followed by C, and C steps to the end and wraps to A. The default caption, or a notice
  // that has left the map, is not found and also leads to A.
  auto next = notices.find(current);
  if (next != notices.end()) ++next;
  if (next == notices.end()) next = notices.begin();
  // An iterator still at the end here means that the map is empty; the line then offers the notice
  // history.
  if (next != notices.end()) {
    line->SetTextColors(kNoticeTitle, kVisited);
    SetTextAutoSize(GbkToQString(next->first), line);
  } else {
    line->SetTextColors(kBlue, kVisited);
    SetTextAutoSize(GbkToQString("点击查看所有历史公告"), line);
  }
  line->update();
}
