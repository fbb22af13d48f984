/*
 * Shows a pop-up of city buttons beside a given rectangle and saves the city that is clicked. The
 * constructor works out the position, OnInitDialog moves the window there and lays out one button
 * per city, and a click stores the name and ends the dialog.
 */
#include "CDlgCity.h"

#include <algorithm>

#include "CTarvoClientApp.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

constexpr int kFirstX = 9;
constexpr int kFirstY = 36;
constexpr int kGap = 20;
constexpr int kRowHeight = 22;
constexpr int kPerRow = 10;

}  // namespace

CDlgCity::CDlgCity(int left, int top, int right, int bottom) : CBaseDlg(IDD, false) {
  x = std::min(left, 300);
  // The window starts no further right than 300, unless its right edge would then fall short of
  // the rectangle's; in that case the right edges are aligned.
  if (right > x + kWidth) x = right - kWidth;
  y = bottom;
  if (bottom + kHeight > kScreenBottom) y = top - kHeight;
  SetDragByBackground(false);
}

CDlgCity::~CDlgCity() {
  // A deleted QObject leaves its parent's child list, so the base destructor does not delete these
  // buttons again.
  for (CGdipButton* button : buttons) delete button;
}

bool CDlgCity::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_CITY_BACK);
  CBaseDlg::OnInitDialog();
  move(x, y);
  std::map<CString, CString> cities;
  try {
    cities = HttpInterface().GetMapCityInfo();
  } catch (const MyRunTimeError&) {
    // No cities: nothing to choose.
  }
  int bx = kFirstX;
  int by = kFirstY;
  for (const auto& [name, code] : cities) {
    auto* button = new CGdipButton(this);
    SetDlgCtrlID(button, IDC_CITY);
    button->setText(GbkToQString(name));
    button->setCursor(Qt::PointingHandCursor);
    SetupTextButton(*button, bx, by, 15, true, QColor(21, 21, 21), QColor(244, 222, 41));
    button->show();
    // The buttons share one control id, so the handler is given the button itself.
    connect(button, &QAbstractButton::clicked, this, [this, button] { OnBnClickedCity(button); });
    buttons.push_back(button);
    bx += button->width() + kGap;
    // After the tenth button the next one starts at x 9 again, with y going from 36 to 58.
    if (buttons.size() % kPerRow == 0) {
      by += kRowHeight;
      bx = kFirstX;
    }
  }
  return true;
}

void CDlgCity::OnBnClickedCity(CGdipButton* button) {
  // The button that was pressed, mouse or keyboard alike.
  CTarvoClientApp& app = GetClientApp();
  app.m_strCityName = QStringToGbk(button->text());
  try {
    HttpInterface().ChangeCity(app.m_strCityName);
  } catch (const MyRunTimeError&) {
    // The library keeps its city; the client's choice is saved all the same.
  }
  app.SaveCfgXml();
  EndDialog(IDOK);
}
