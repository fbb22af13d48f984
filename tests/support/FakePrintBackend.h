#pragma once
// A print spooler for tests: it installs itself while it lives, records what
// it is asked and fails at the step a test names.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/print/PrintBackend.h"

namespace testing_support {

class FakePrintBackend final : public platform::PrintBackend {
 public:
  enum class Step { None, DefaultPrinter, OpenPrinter, CreateJob, WriteDocument, ScheduleJob };

  struct Job {
    std::string printer;
    std::string title;
    std::string document;
    bool scheduled = false;
  };

  FakePrintBackend();
  ~FakePrintBackend() override;
  FakePrintBackend(const FakePrintBackend&) = delete;
  FakePrintBackend& operator=(const FakePrintBackend&) = delete;

  void FailAt(Step step);
  void SetDefaultPrinter(std::string name);

  // Every job added, in order.
  std::vector<Job> Jobs() const;
  // The printers opened, in order.
  std::vector<std::string> Opened() const;

  std::optional<std::string> DefaultPrinterName() override;
  std::unique_ptr<platform::PrintConnection> OpenPrinter(const std::string& name) override;

 private:
  class Connection;

  mutable std::mutex mutex_;
  Step failAt_ = Step::None;
  std::string defaultPrinter_ = "receipts";
  std::vector<Job> jobs_;
  std::vector<std::string> opened_;
};

}  // namespace testing_support
