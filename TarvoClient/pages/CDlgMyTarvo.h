#pragma once
// The account page: the card's balance and the city button (1091). For now
// it holds only the city button, which shows the current city and opens the
// city chooser.
#include "controls/CGdipButton.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgMyTarvo : public CSubDlg {
 public:
  enum { IDD = 141 };
  explicit CDlgMyTarvo(QWidget* parent = nullptr);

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
