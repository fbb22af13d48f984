#pragma once
// What the card record page and the bill-payment records page share: the
// query button, the two date pickers with their captions, the export button
// and the background behind them, and the pickers' value as local seconds.
#include <ctime>

class CAdvTime;
class CGdipButton;
class CMyStatic;
class QDateTimeEdit;
class QPainter;
class QWidget;

enum { IDC_RECORD_QUERY = 1004, IDC_RECORD_START = 1005, IDC_RECORD_END = 1006, IDC_RECORD_EXPORT = 1141 };

// The query button (1004) at (x, 10), shown.
void CreateRecordQueryButton(QWidget* page, CGdipButton& button, int x);
// The captions "开始时间" and "结束时间" and the pickers 1005 and 1006, both
// showing "yyyy-MM-dd" and holding the present moment, so that whole days
// separate them.
void CreateRangePickers(QWidget* page, CAdvTime& start, CAdvTime& end, CMyStatic& startCaption,
                        CMyStatic& endCaption);
// The export button 1141 "导出" at (320, 48), hidden until a query returns
// records.
void CreateExportButton(QWidget* page, CGdipButton& button);

// The picker's local date and time of day, as seconds.
std::time_t PickerSeconds(const QDateTimeEdit& picker);

// The framed light band behind the pickers and buttons.
void PaintRecordPageBackground(QPainter& dc);
