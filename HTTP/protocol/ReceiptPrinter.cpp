/*
 * Sends a whole text file to the default printer as one job. Each step needs the result of the one
 * before, and the first that fails ends the run through Fail.
 */
#include "protocol/ReceiptPrinter.h"

#include <filesystem>

#include "platform/fs/AppFolder.h"
#include "platform/print/PrintBackend.h"
#include "platform/ui/MessageBox.h"

namespace {

// Gives false so that a failing step can report and leave in one statement.
bool Fail(const char* message) {
  platform::ShowMessageBox(message);
  return false;
}

}  // namespace

bool GetDefaultPrinterName(std::string& name) {
  auto printer = platform::CurrentPrintBackend().DefaultPrinterName();
  if (!printer) return false;
  name = std::move(*printer);
  return true;
}

bool PrintFileToDefaultPrinter(const std::string& fileName) {
  std::string printerName;
  if (!GetDefaultPrinterName(printerName)) return Fail("Windows系统没有安装缺省打印机");
  const auto printer = platform::CurrentPrintBackend().OpenPrinter(printerName);
  if (!printer) return Fail("打开打印机失败");
  // The job is titled with the last part of the path only: "/tmp/a.txt" gives "a.txt".
  if (!printer->CreateJob(std::filesystem::path(fileName).filename().string())) return Fail("添加打印任务失败");
  std::string text;
  // A file that cannot be read or handed over whole is no job to print:
  // the connection cancels it.
  if (!platform::ReadWholeFile(fileName, text) || !printer->WriteDocument(text)) return Fail("执行打印任务失败");
  if (!printer->ScheduleJob()) return Fail("执行打印任务失败");
  return true;
}
