/*
 * Lays two picture buttons, both members of the page, over a background stretched to the page's
 * size.
 */
#include "pages/CDlgBindDevice.h"

#include <QPainter>
#include <tuple>

#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/SkinIds.h"
#include "controls/SkinResource.h"

CDlgBindDevice::CDlgBindDevice(QWidget* parent) : CSubDlg(IDD, parent) {}

bool CDlgBindDevice::OnInitDialog() {
  m_bmpBack = LoadSkinBitmap(skin::IDB_PAGE_BACK);
  CSubDlg::OnInitDialog();
  const QColor text(40, 40, 40);
  for (auto [button, id, picture, y] : {std::tuple{&m_btnGetId, int(IDC_GET_ID), int(skin::IDP_GET_TERMINAL_ID), 100},
                                        std::tuple{&m_btnBind, int(IDC_BIND), int(skin::IDP_BIND_TERMINAL), 160}}) {
    button->setParent(this);
    SetDlgCtrlID(button, id);
    SetupImageButton(*button, picture, 40, y, 12, false, text, text);
    button->show();
  }
  return true;
}

void CDlgBindDevice::OnEraseBkgnd(QPainter& dc) {
  // With rect() as the target the picture is scaled to the page's current size. A null picture,
  // which LoadSkinBitmap gives for a missing resource, paints nothing.
  if (!m_bmpBack.isNull()) dc.drawPixmap(rect(), m_bmpBack);
}
