#pragma once
// Printing a text file (the client's load receipt) on the default printer.
// Each failing step shows its message box and gives false; the steps run on
// the calling thread, which a message box blocks until it is closed.
#include <string>

// The default printer's name; false (name untouched) when there is none.
bool GetDefaultPrinterName(std::string& name);

// Prints the file on the default printer: "Windows系统没有安装缺省打印机"
// without one, "打开打印机失败", "添加打印任务失败", and "执行打印任务失败"
// when the file cannot be handed over (the job is cancelled then) or the job
// cannot be scheduled. Returns true when the job was scheduled. The file is
// not deleted here.
bool PrintFileToDefaultPrinter(const std::string& fileName);
