#include "city/RecordThreads.h"
#include "protocol/ExportGuard.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"

// The argument is not used. Each start is retried until the thread runs.
void HttpInterface::SetType(int) {
  GuardExport([] {
    StartResendResultThread();
    StartUploadLogThread();
  });
}

void HttpInterface::SetDllVer(const std::string& version) {
  GuardExport([&] { g_strDllVer = version; });
}

void HttpInterface::StrTest() {
  GuardExport([] { ApplyTestSet(); });
}

void HttpInterface::StrRelease() {
  GuardExport([] { ApplyReleaseSet(); });
}

// Printing and downloads land with the file services.
bool HttpInterface::Printer(CString) { return false; }
bool HttpInterface::DownloadFile(const std::string&, const std::string&) { return false; }
