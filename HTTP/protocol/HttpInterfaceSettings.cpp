#include <cstdio>

#include "city/RecordThreads.h"
#include "protocol/ExportGuard.h"
#include "protocol/FileDownload.h"
#include "protocol/HttpInterface.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ReceiptPrinter.h"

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

// The file is deleted whatever the outcome.
bool HttpInterface::Printer(CString fileName) {
  const bool printed = GuardResult(false, [&] { return PrintFileToDefaultPrinter(fileName); });
  std::remove(fileName.c_str());
  return printed;
}

bool HttpInterface::DownloadFile(const std::string& url, const std::string& path) {
  return GuardResult(false, [&] { return DownloadUrlToFile(url, path); });
}
