#include "controls/CSubDlg.h"

CSubDlg::CSubDlg(int nIDTemplate, QWidget* parent) : SkinDialog(nIDTemplate, parent) {
  if (parent) {
    setWindowFlags(Qt::Widget);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  }
}

bool CSubDlg::OnInitDialog() {
  if (!m_bmpBack.isNull()) resize(m_bmpBack.size());
  return true;
}
