#pragma once
// The system check: opened by the main window right after it opens (when
// the automatic check is on) and from its menu. For now a closable window of
// its size.
#include "controls/CBaseDlg.h"

class CDlgCheck : public CBaseDlg {
 public:
  enum { IDD = 132 };
  explicit CDlgCheck(bool bAutomatic);

  bool IsAutomatic() const { return m_bAutomatic; }

 protected:
  bool OnInitDialog() override;

 private:
  bool m_bAutomatic;
};
