#pragma once
// The promotion panel: the pictures and links that "buy.xml" places on the
// page, and four countdown lines counted down every second. The main window
// creates it hidden; it reads its file and runs its timer all the same.
#include <QTimer>
#include <map>
#include <memory>

#include "controls/CMyStatic.h"
#include "controls/CSubDlg.h"
#include "protocol/HttpInterface.h"

class CPictureEx;

class CDlgBuy : public CSubDlg {
 public:
  enum { IDD = 143 };
  enum { IDT_COUNTDOWN = 7 };
  static constexpr int kCountdowns = 4;
  static constexpr int kCountdownStart[kCountdowns] = {505584, 425400, 392256, 346656};

  explicit CDlgBuy(QWidget* parent = nullptr);
  ~CDlgBuy() override;

  // Timer 7 (a QTimer named "timer7"), public so that a test can step it.
  void OnTimer(int nIDEvent);

  // What the page shows (tests and screenshots): the pictures by position
  // key, and the countdown lines.
  const std::map<CString, std::unique_ptr<CPictureEx>>& Pictures() const { return m_mapPictures; }
  const CMyStatic& CountdownLine(int index) const { return m_lblCountdown[index]; }

 protected:
  bool OnInitDialog() override;
  void OnEraseBkgnd(QPainter& dc) override;

 private:
  void LoadBuyXml();
  void ShowCountdowns();

  CMyStatic m_lblCountdown[kCountdowns];
  int m_nCountdown[kCountdowns] = {};
  std::map<CString, std::unique_ptr<CPictureEx>> m_mapPictures;
  QTimer m_timer;
};
