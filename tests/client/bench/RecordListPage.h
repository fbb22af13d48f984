#pragma once
// What the list benchmarks work on: a page holding the record page's paged
// list, and a result of any size to fill it with.
#include <QRect>
#include <QWidget>
#include <map>
#include <string>

#include "pages/PagedList.h"
#include "protocol/HttpInterface.h"

namespace bench {

using RecordRow = tagCardTradeList;

inline std::map<int, RecordRow> Records(int count) {
  std::map<int, RecordRow> records;
  for (int key = 1; key <= count; ++key) {
    records[key] = {"CZ" + std::to_string(100000000000000000 + key), "重庆", "3104000012345678",
                    std::to_string(key) + ".00", "20240301101500", "成功"};
  }
  return records;
}

struct RecordListPage {
  using R = RecordRow;
  QWidget widget;
  PagedList<R> list{22, {&R::orderid, &R::yktname, &R::cardno, &R::amt, &R::senddate, &R::orderstates}};

  RecordListPage() {
    widget.resize(838, 566);
    list.Create(&widget, 48, QRect(3, 80, 830, 440),
                {{"系统订单号", 170}, {"城市名称", 100}, {"卡号", 140}, {"交易金额(元)", 105}, {"交易日期", 150},
                 {"订单状态", 120}});
  }
};

}  // namespace bench
