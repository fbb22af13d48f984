/*
 * Prints through CUPS: OpenPrinter connects to the server, looks up the queue and decides between
 * raw text and PDF, and the connection it returns carries one job over that HTTP link. The calls
 * must come in the order CreateJob, WriteDocument, ScheduleJob; the job id and the two flags turn
 * away a step taken too early or repeated. A failure while writing or scheduling cancels the job
 * over a second link, and so does destroying the connection before the job is scheduled.
 */
#include "platform/print/CupsPrintBackend.h"


#include <algorithm>
#include <cstring>
#include <sys/socket.h>

#include "platform/print/CupsLibrary.h"
#include "platform/print/TextPdfRenderer.h"
#include "platform/text/Gbk.h"

namespace platform {
namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr std::size_t kWritePiece = 64 * 1024;

// Uses Cups() without a null check, so it may run only after OpenPrinter has found the library
// loaded.
bool IsRawQueue(const cups_dest_t& dest) {
  const char* model = Cups()->getOption("printer-make-and-model", dest.num_options, dest.options);
  return model != nullptr && std::strcmp(model, "Local Raw Printer") == 0;
}

// Owns the HTTP link it is given and closes it exactly once, either in Cancel or in the
// destructor.
class CupsConnection final : public PrintConnection {
 public:
  CupsConnection(http_t* http, std::string name, bool raw) : http_(http), name_(std::move(name)), raw_(raw) {}
  ~CupsConnection() override {
    // Cancel closes http_ and sets it to null, which is why the next line tests the pointer again.
    if (jobId_ != 0 && !scheduled_) Cancel();
    if (http_ != nullptr) Cups()->httpClose(http_);
  }
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;

  bool CreateJob(const std::string& title) override {
    if (jobId_ != 0) return false;
    // Kept because WriteDocument names the document after the job.
    title_ = title;
    jobId_ = Cups()->createJob(http_, name_.c_str(), title_.c_str(), 0, nullptr);
    return jobId_ != 0;
  }

  bool WriteDocument(std::string_view gbkText) override {
    if (jobId_ == 0 || written_) return false;
    std::string document;
    const char* format = CUPS_FORMAT_RAW;
    if (raw_) {
      document.assign(gbkText);
    } else {
      auto pdf = RenderTextAsPdf(GbkToUtf8(gbkText));
      if (!pdf) return Fail();
      document = std::move(*pdf);
      format = CUPS_FORMAT_PDF;
    }
    // CUPS answers "continue" when it is ready for document data; any other status means the data
    // would not be taken.
    if (Cups()->startDocument(http_, name_.c_str(), jobId_, title_.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
      return Fail();
    }
    // Sends pieces of at most 65536 bytes: a document of 150000 bytes goes as 65536, 65536 and
    // 18928.
    for (std::size_t at = 0; at < document.size(); at += kWritePiece) {
      const std::size_t size = std::min(kWritePiece, document.size() - at);
      if (Cups()->writeRequestData(http_, document.data() + at, size) != HTTP_STATUS_CONTINUE) return Fail();
    }
    written_ = true;
    return true;
  }

  bool ScheduleJob() override {
    if (!written_ || scheduled_) return false;
    const ipp_status_t status = Cups()->finishDocument(http_, name_.c_str());
    // The IPP success codes run from 0 up to this one, so a job accepted with a warning still
    // counts as scheduled.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) return Fail();
    scheduled_ = true;
    return true;
  }

 private:
  // The connection may be in the middle of a request: it is dropped, so the
  // spooler discards what it got, and the job is cancelled on a new one.
  bool Fail() {
    Cancel();
    return false;
  }

  void Cancel() {
    if (jobId_ == 0) return;
    if (http_ != nullptr) {
      Cups()->httpClose(http_);
      http_ = nullptr;
    }
    // The cancel is best effort: its result is not checked, and without a new link the job is
    // simply forgotten here.
    const CupsLibrary& cups = *Cups();
    http_t* fresh = cups.httpConnect2(cups.server(), cups.ippPort(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                                      kConnectTimeoutMs, nullptr);
    if (fresh != nullptr) {
      cups.cancelJob2(fresh, name_.c_str(), jobId_, 0);
      cups.httpClose(fresh);
    }
    // Cleared in either case, so the destructor does not try to cancel again.
    jobId_ = 0;
  }

  http_t* http_;
  std::string name_;
  bool raw_;
  std::string title_;
  int jobId_ = 0;
  bool written_ = false;
  bool scheduled_ = false;
};

}  // namespace

std::optional<std::string> CupsPrintBackend::DefaultPrinterName() {
  const CupsLibrary* cups = Cups();
  if (cups == nullptr) return std::nullopt;
  cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return std::nullopt;
  std::string name = dest->name != nullptr ? dest->name : "";
  // Gives "queue/instance", for example "office/draft", the form that OpenPrinter cuts back to
  // "office".
  if (dest->instance != nullptr) name += std::string("/") + dest->instance;
  cups->freeDests(1, dest);
  if (name.empty()) return std::nullopt;
  return name;
}

std::unique_ptr<PrintConnection> CupsPrintBackend::OpenPrinter(const std::string& name) {
  // An instance ("queue/instance") prints on its queue.
  const std::string queue = name.substr(0, name.find('/'));
  if (queue.empty() || Cups() == nullptr) return nullptr;
  const CupsLibrary& cups = *Cups();
  http_t* http = cups.httpConnect2(cups.server(), cups.ippPort(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                                   kConnectTimeoutMs, nullptr);
  if (http == nullptr) return nullptr;
  cups_dest_t* dest = cups.getNamedDest(http, queue.c_str(), nullptr);
  if (dest == nullptr) {
    cups.httpClose(http);
    return nullptr;
  }
  // Must be read before freeDests, since the options belong to the destination.
  const bool raw = IsRawQueue(*dest);
  cups.freeDests(1, dest);
  return std::make_unique<CupsConnection>(http, queue, raw);
}

}  // namespace platform
