#pragma once
// The city chooser: a popup below (or above) the city control of a page with
// one text button per city the library knows. Choosing one makes it the
// current city of the library and of the client and saves "cfg.xml"; the
// dialog then ends with IDOK. It cannot be dragged.
#include <QPoint>
#include <vector>

#include "controls/CBaseDlg.h"
#include "controls/CGdipButton.h"

class CDlgCity : public CBaseDlg {
 public:
  enum { IDD = 144, IDC_CITY = 1091 };
  static constexpr int kWidth = 547;
  static constexpr int kHeight = 298;
  // The bottom the popup must not pass.
  static constexpr int kScreenBottom = 734;

  // The screen rectangle of the control the popup belongs to.
  CDlgCity(int left, int top, int right, int bottom);
  ~CDlgCity() override;

  // Where the popup opens (screen pixels).
  QPoint Position() const { return QPoint(x, y); }
  const std::vector<CGdipButton*>& CityButtons() const { return buttons; }

 protected:
  bool OnInitDialog() override;
  void OnBnClickedCity(CGdipButton* button);

 private:
  int x;
  int y;
  std::vector<CGdipButton*> buttons;
};
