#pragma once
// The account page: the card on the terminal read for its number and
// balance (a balance query, action "5", the Shenzhen read for "深圳"), the
// current city with the city button, and a button back to the recharge
// pane. The read runs on a worker behind the wait dialog.
#include <string>

#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CDlgMyTarvo : public CSubDlg {
 public:
  enum { IDD = 141 };
  enum { IDC_QUERY = 1004, IDC_RECHARGE = 1013, IDC_CITY = 1091, IDC_ACCOUNT_PICTURE = 1095 };

  explicit CDlgMyTarvo(QWidget* parent = nullptr);

  // Shows `cityName` (GBK) on the city button, sized to the text.
  void SetCityName(const CString& cityName);

  // The two value labels (object names "balance" and "cardNo").
  const CMyStatic& Balance() const { return m_lblBalance; }
  const CMyStatic& CardNo() const { return m_lblCardNo; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void OnBnClickedQuery();
  // The city chooser below the city button; on a choice the main window is
  // told (message 1126).
  void OnBnClickedCity();
  // Reads the card of m_strWorkCity (worker thread).
  int ReadCardThread();

  std::string m_strAction;
  // The city of the read under way, as the worker compares it.
  CString m_strWorkCity;
  bool m_bPositiveBalance = false;
  CGdipButton m_btnQuery;
  CGdipButton m_btnRecharge;
  CGdipButton m_btnCity;
  CGdipButton m_picAccount;
  CMyStatic m_lblBalance;
  CMyStatic m_lblCardNo;
  CMyStatic m_lblTexts[4];
};
