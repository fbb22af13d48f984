/*
 * Composes texts for card, network and result-code errors and stores them as report messages on
 * disk. The three Report methods put the error into words; BuildAndStoreReport adds the versions,
 * has BuildReport frame and sign the message and hands it to WriteLogRecord, so nothing is sent
 * from here.
 */
#include "city/CommCity.h"
#include "city/DiagnosticRecords.h"
#include "city/FrontEndRequests.h"

namespace {

std::string NetworkErrorName(int code) {
  switch (code) {
    case 800001:
      return "CONNECT_NETWORK";
    case 800002:
      return "SEND_NETWORK";
    case 800003:
      return "RECV_NETWORK";
    case 800004:
      return "RCVMSG_TIMEOUT";
    case 800005:
      return "RECV_LEN_SMALL";
    default:
      return {};
  }
}

std::string Versions(const FrontEndContext& context) {
  return " DllVer:(" + context.dllVer + ")PosVer = " + context.posVer + context.posType;
}

}  // namespace

void CommCity::BuildAndStoreReport(const std::string& text) {
  // BuildReport copies the reserved fields unchecked, and a field of another width would shift
  // those behind it. A misfit is overwritten with blanks in the object itself, so a 5-character
  // value is lost.
  for (std::string* reserved : {&m_strReserved1, &m_strReserved2, &m_strReserved3, &m_strReserved4, &m_strReserved5})
    if (reserved->size() != 20) reserved->assign(20, ' ');
  try {
    const FrontEndContext context = CurrentFrontEndContext();
    WriteLogRecord(BuildReport(*this, context, text + Versions(context)));
  } catch (const std::exception&) {
    // A report must never turn into a failure of the step it describes.
  }
}

void CommCity::ReportCardError(const std::string& reply, const std::string& command) {
  std::string text;
  if (g_bCpuCard) text = "CpuATS=(" + m_CpuAts + ")";
  text += "SendCmd:(" + command + ")strRecvRep:(" + reply + ")";
  BuildAndStoreReport(text);
}

void CommCity::ReportNetworkError(const std::string& messageNo, int code) {
  BuildAndStoreReport("strMsg = (" + messageNo + ") NetWorkError = (" + NetworkErrorName(code) + ")");
}

void CommCity::ReportError(const std::string& resultCode, const std::string& messageNo) {
  BuildAndStoreReport("strMsg = (" + messageNo + ") NetWorkError = (" + resultCode + ")");
}
