/*
 * Exported notice query that passes both maps by reference to RequestNoticeReport, with
 * GuardExport around the whole exchange.
 */
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/NoticeReport.h"

void HttpInterface::Report(const CString& keyword, std::map<CString, CString>& newNotices,
                           std::map<CString, CString>& allNotices) {
  GuardExport([&] { RequestNoticeReport(keyword, newNotices, allNotices); });
}
