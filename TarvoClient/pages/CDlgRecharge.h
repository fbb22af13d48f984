#pragma once
// The recharge page: card reading, limits, bank payment and the load. For now
// it holds only the city button (1091), which shows the current city and
// opens the city chooser.
#include "controls/CGdipButton.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgRecharge : public CSubDlg {
 public:
  enum { IDD = 139 };
  explicit CDlgRecharge(QWidget* parent = nullptr);

  enum { IDC_CITY = 1091 };

  // Shows `cityName` (GBK) on the city button, sized to the text.
  void SetCityName(const CString& cityName);

 private:
  // The city chooser below the city button; on a choice the main window is
  // told (message 1126).
  void OnBnClickedCity();

  CGdipButton m_btnCity;

 protected:
  bool OnInitDialog() override;
};
