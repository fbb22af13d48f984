/*
 * Builds the borderless frame shared by the client's windows. The constructor fixes flags, icon
 * and dragging; OnInitDialog follows once the background picture is loaded, because window size
 * and button positions come from it.
 */
#include "controls/CBaseDlg.h"

#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

namespace {

void SetupCaptionButton(CGdipButton& button, QWidget* parent, int id, int picture, int hover, int x,
                        const QString& tip) {
  // The dialog owns the buttons as members. They are destroyed before its QWidget base and leave
  // its child list by themselves, so Qt does not delete them again.
  button.setParent(parent);
  SetDlgCtrlID(&button, id);
  button.setText(QString());
  button.LoadStdImage(picture);
  button.LoadAltImage(hover);
  button.SetAltOnHover(true);
  // Needs the standard picture loaded above, as its size becomes the button's size.
  button.resize(button.StdImageSize());
  button.move(x, 0);
  SetToolTipText(button, tip, true);
  // setParent hides a widget, so it has to be shown again.
  button.show();
}

}  // namespace

CBaseDlg::CBaseDlg(int nIDTemplate, bool bMinBox)
    : SkinDialog(nIDTemplate, nullptr), m_bMinBox(bMinBox ? 1 : 0), m_bCloseBox(1) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  m_hIcon = QIcon(QPixmap::fromImage(DecodeSkinImage(LoadSkinResource(skin::IDR_MAINFRAME, "ICON"), "PNG")));
  SetDragByBackground(true);
}

bool CBaseDlg::OnInitDialog() {
  if (!m_bmpBack.isNull()) resize(m_bmpBack.size());
  setWindowIcon(m_hIcon);
  setWindowTitle(GbkToQString("Tarvo客户端"));
  // Read after the resize: at a width of 600 the close button lands at x = 561 and the minimise
  // button at 533.
  const int width = this->width();
  if (m_bCloseBox) {
    SetupCaptionButton(m_btnClose, this, IDCANCEL, skin::IDP_CLOSE, skin::IDP_CLOSE_HOVER, width - 39,
                       GbkToQString("关闭"));
    connect(&m_btnClose, &QAbstractButton::clicked, this, [this] { reject(); });
  }
  if (m_bMinBox) {
    SetupCaptionButton(m_btnMin, this, IDC_MIN, skin::IDP_MIN, skin::IDP_MIN_HOVER, width - 67,
                       GbkToQString("最小化"));
    connect(&m_btnMin, &QAbstractButton::clicked, this, [this] { OnBnClickedMin(); });
  }
  return true;
}

void CBaseDlg::OnBnClickedMin() { showMinimized(); }
