#pragma once
// The print spooler, in the steps the receipt printing takes: find the
// default printer, open it, add a job, hand over the document, schedule the
// job. The system's spooler is CUPS (CupsPrintBackend); tests install a fake.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// One open printer. Used by one thread; closing it (destroying it) ends the
// connection. A job that was added but never scheduled is cancelled then.
class PrintConnection {
 public:
  virtual ~PrintConnection() = default;
  // Adds a job named `title`; false when the spooler refuses.
  virtual bool CreateJob(const std::string& title) = 0;
  // Hands over the whole document of the job: text bytes (GBK) as the file
  // holds them. False when any of it could not be delivered; the job is then
  // cancelled and must not be scheduled.
  virtual bool WriteDocument(std::string_view gbkText) = 0;
  // Schedules the job for printing; false when the spooler refuses.
  virtual bool ScheduleJob() = 0;
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  // The name of the default printer; nullopt when there is none (or no
  // spooler answers).
  virtual std::optional<std::string> DefaultPrinterName() = 0;
  // Opens the printer of that name; nullptr when it cannot be opened.
  virtual std::unique_ptr<PrintConnection> OpenPrinter(const std::string& name) = 0;
};

// The process's print backend: the CUPS one unless a test installed its own.
PrintBackend& CurrentPrintBackend();
// Installs a replacement (nullptr restores CUPS). For tests; the caller keeps
// ownership and must outlive its use.
void InstallPrintBackend(PrintBackend* backend);

}  // namespace platform
