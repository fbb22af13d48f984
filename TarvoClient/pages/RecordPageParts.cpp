/*
 * Sets up and paints the filter area of a record page, and turns a picker's value into seconds for
 * a query. The functions keep no state: they work on controls the page passes in and make the page
 * their Qt parent.
 */
#include "pages/RecordPageParts.h"

#include <QDateTime>
#include <QPainter>
#include <tuple>

#include "QueryRange.h"
#include "controls/CAdvTime.h"
#include "controls/CGdipButton.h"
#include "controls/CMyStatic.h"
#include "controls/ControlIds.h"
#include "controls/ControlSetup.h"
#include "controls/FontCache.h"
#include "controls/GbkString.h"
#include "controls/SkinIds.h"

namespace {

const QColor kTextColour(100, 100, 100);
const QColor kButtonColour(40, 40, 40);
const QColor kExportColour(111, 111, 111);

}  // namespace

void CreateRecordQueryButton(QWidget* page, CGdipButton& button, int x) {
  button.setParent(page);
  SetDlgCtrlID(&button, IDC_RECORD_QUERY);
  SetupImageButton(button, skin::IDP_QUERY, x, 10, 12, false, kButtonColour, kButtonColour);
  button.setCursor(Qt::PointingHandCursor);
  button.show();
}

void CreateRangePickers(QWidget* page, CAdvTime& start, CAdvTime& end, CMyStatic& startCaption,
                        CMyStatic& endCaption) {
  for (auto [label, text, x] : {std::tuple{&startCaption, "开始时间", 15}, std::tuple{&endCaption, "结束时间", 215}}) {
    label->SetTextColor(kTextColour);
    CreateLabel(*label, GbkToQString(text), page, x, 17, false, 12);
  }
  // As with the captions, one loop serves both pickers; the int casts keep the tuple types equal.
  for (auto [picker, id, x] : {std::tuple{&start, int(IDC_RECORD_START), 75}, std::tuple{&end, int(IDC_RECORD_END), 275}}) {
    picker->setParent(page);
    SetDlgCtrlID(picker, id);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setFont(GetCachedFont(12, false));
    picker->setGeometry(x, 12, 120, 26);
    picker->show();
  }
  start.setDateTime(QDateTime::currentDateTime());
  // Copies the start value instead of reading the clock again, so the two cannot differ by
  // milliseconds or fall on either side of midnight.
  end.setDateTime(start.dateTime());
}

void CreateExportButton(QWidget* page, CGdipButton& button) {
  button.setParent(page);
  SetDlgCtrlID(&button, IDC_RECORD_EXPORT);
  button.setText(GbkToQString("导出"));
  SetupImageTextButton(button, skin::IDP_EXPORT, 320, 48, 12, false, kExportColour, kExportColour);
  button.setCursor(Qt::PointingHandCursor);
  button.hide();
}

// The time of day counts although the pickers display only the date; milliseconds are dropped.
std::time_t PickerSeconds(const QDateTimeEdit& picker) {
  const QDateTime value = picker.dateTime();
  const QDate date = value.date();
  const QTime time = value.time();
  return LocalSeconds(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

void PaintRecordPageBackground(QPainter& dc) {
  dc.fillRect(QRect(2, 0, 826, 72), QColor(248, 248, 248));
  dc.setPen(QColor(219, 219, 219));
  dc.setBrush(Qt::NoBrush);
  // An outline drawn with a one-pixel pen reaches one pixel past its width and height, so 825 x 71
  // ends on the last column and row of the 826 x 72 fill.
  dc.drawRect(QRect(2, 0, 825, 71));
}
