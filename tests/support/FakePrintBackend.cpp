/*
 * Keeps print jobs in memory instead of sending them to a spooler. An opened connection adds a job
 * to the backend's list, fills in its document and marks it scheduled, in that order. Connections
 * and backend share one mutex and one failure step, so a test can set or read them while another
 * thread prints.
 */
#include "support/FakePrintBackend.h"

namespace testing_support {

class FakePrintBackend::Connection final : public platform::PrintConnection {
 public:
  Connection(FakePrintBackend& owner, std::string printer) : owner_(owner), printer_(std::move(printer)) {}

  bool CreateJob(const std::string& title) override {
    std::lock_guard lock(owner_.mutex_);
    if (owner_.failAt_ == Step::CreateJob) return false;
    owner_.jobs_.push_back({printer_, title, {}, false});
    // An index, not a pointer: jobs_ may reallocate when another connection adds a job.
    job_ = owner_.jobs_.size() - 1;
    return true;
  }

  bool WriteDocument(std::string_view gbkText) override {
    std::lock_guard lock(owner_.mutex_);
    if (job_ == kNone) return false;
    if (owner_.failAt_ == Step::WriteDocument) {
      // Half of it arrived before the failure; the job is cancelled.
      owner_.jobs_[job_].document.assign(gbkText.substr(0, gbkText.size() / 2));
      // Forgetting the job makes a later ScheduleJob fail, while the cut-off text stays on record:
      // 9 bytes sent leave 4.
      job_ = kNone;
      return false;
    }
    owner_.jobs_[job_].document.assign(gbkText);
    written_ = true;
    return true;
  }

  bool ScheduleJob() override {
    std::lock_guard lock(owner_.mutex_);
    if (job_ == kNone || !written_ || owner_.failAt_ == Step::ScheduleJob) return false;
    owner_.jobs_[job_].scheduled = true;
    return true;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  FakePrintBackend& owner_;
  std::string printer_;
  std::size_t job_ = kNone;
  bool written_ = false;
};

FakePrintBackend::FakePrintBackend() { platform::InstallPrintBackend(this); }

// Connections hold a reference to this object, so they must be gone before it is.
FakePrintBackend::~FakePrintBackend() { platform::InstallPrintBackend(nullptr); }

void FakePrintBackend::FailAt(Step step) {
  std::lock_guard lock(mutex_);
  failAt_ = step;
}

void FakePrintBackend::SetDefaultPrinter(std::string name) {
  std::lock_guard lock(mutex_);
  defaultPrinter_ = std::move(name);
}

std::vector<FakePrintBackend::Job> FakePrintBackend::Jobs() const {
  std::lock_guard lock(mutex_);
  return jobs_;
}

std::vector<std::string> FakePrintBackend::Opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::optional<std::string> FakePrintBackend::DefaultPrinterName() {
  std::lock_guard lock(mutex_);
  if (failAt_ == Step::DefaultPrinter) return std::nullopt;
  return defaultPrinter_;
}

std::unique_ptr<platform::PrintConnection> FakePrintBackend::OpenPrinter(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure check, so refused openings are listed too.
  opened_.push_back(name);
  if (failAt_ == Step::OpenPrinter) return nullptr;
  return std::make_unique<Connection>(*this, name);
}

}  // namespace testing_support
