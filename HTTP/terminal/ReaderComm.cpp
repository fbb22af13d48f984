#include "terminal/ReaderComm.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sync/Doorbell.h"
#include "platform/sync/Event.h"
#include "platform/time/Clock.h"
#include "terminal/HidChunked.h"
#include "terminal/HidFraming.h"
#include "terminal/ReaderEnum.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxCommandBytes = kReplyBufferSize;
constexpr int kConnectAttempts = 8;
constexpr int kFramedReportLength = 65;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Even-length hex of 1 to 4096 bytes, either case.
bool IsCommandText(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * kMaxCommandBytes) return false;
  for (char c : text)
    if (HexValue(c) < 0) return false;
  return true;
}

std::vector<uint8_t> DecodeHex(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  return bytes;
}

std::string HexUpper(const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The framing a HID device path asks for: a kind's ids as the path writes them.
HidFraming FramingFor(const std::string& path, const ReaderConfig& config) {
  for (const HidKind& kind : config.hidKinds) {
    if (kind.framing != HidFraming::Framed) continue;
    char vid[16];
    char pid[16];
    std::snprintf(vid, sizeof vid, "vid_%04x", kind.vendorId);
    std::snprintf(pid, sizeof pid, "pid_%04x", kind.productId);
    if (path.find(vid) != std::string::npos && path.find(pid) != std::string::npos) return HidFraming::Framed;
  }
  return HidFraming::Chunked;
}

// Report lengths come from the device: refuse those the framings cannot use.
bool ReportLengthsUsable(const HidLink& link, HidFraming framing) {
  if (framing == HidFraming::Framed)
    return link.inputLength >= kFramedReportLength && link.inputLength <= kChunkReportMax &&
           link.outputLength >= kFramedReportLength && link.outputLength <= kChunkReportMax;
  return link.outputLength >= 4 && link.outputLength <= kChunkReportMax;
}

bool StartDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

// Everything the worker touches. The caller and the worker co-own it, so an
// abandoned worker that wakes late writes only here.
struct ReaderComm::WorkerBlock {
  WorkerBlock(const ReaderConfig& config, std::shared_ptr<IDeviceBackend> backend, std::string name, bool shared,
              bool isHid)
      : config(config), backend(std::move(backend)), name(std::move(name)), shared(shared), isHid(isHid) {}

  const ReaderConfig config;
  const std::shared_ptr<IDeviceBackend> backend;
  const std::string name;
  const bool shared;
  const bool isHid;

  // The hand-over, in strict turns: the caller rings `work` for a job (or
  // the stop), the worker rings `done` when its connect or a job has ended.
  platform::Doorbell work;
  platform::Doorbell done;
  platform::Event finished{platform::Event::Reset::Manual};
  std::atomic<bool> stop{false};
  std::atomic<bool> abandoned{false};

  // Written by the caller before it rings work.
  Job job = Job::Exchange;
  std::string command;
  // Written by the worker before it rings done.
  int32_t result = 0;
  bool inWork = false;
  std::string response;

  // The device. The worker uses it; the caller releases it only while the
  // worker is idle, an abandoned worker itself when it ends.
  std::unique_ptr<platform::pcsc::IPcscConnection> pcsc;
  std::unique_ptr<platform::hid::IHidPort> hid;
  HidLink link;
  HidFraming framing = HidFraming::Chunked;
};

ReaderComm::ReaderComm(ReaderConfig config, std::shared_ptr<IDeviceBackend> backend, ThreadStarter starter)
    : m_config(std::move(config)),
      m_backend(backend ? std::move(backend) : SystemDeviceBackend()),
      m_startThread(starter ? std::move(starter) : ThreadStarter(StartDetachedThread)) {}

ReaderComm::~ReaderComm() { Close(); }

bool ReaderComm::Open(const std::string& name) {
  if (m_worker) return name == m_deviceName;
  m_shared = m_config.shared;
  m_deviceName = name;
  m_isHid = !IsSupportedReader(name, m_config);
  if (!StartWorker()) {
    Close();
    return false;
  }
  return true;
}

bool ReaderComm::StartWorker() {
  m_status = 0;
  platform::Clock& clock = platform::CurrentClock();
  const auto giveUp = clock.Monotonic() + m_config.timeouts.threadStart;
  std::shared_ptr<WorkerBlock> block;
  for (;;) {
    // A block without its pipes (no descriptors left) is as good as a thread
    // that cannot be made: try again a little later.
    block = std::make_shared<WorkerBlock>(m_config, m_backend, m_deviceName, m_shared, m_isHid);
    if (block->work.Usable() && block->done.Usable() && m_startThread([block] { WorkerThreadProc(block); })) break;
    if (clock.Monotonic() >= giveUp) {
      m_status = kStatusTimeout;
      return false;
    }
    platform::SleepFor(100ms);
  }
  m_worker = block;
  if (!block->done.WaitFor(m_config.timeouts.connect)) {
    m_status = kStatusTimeout;
    return false;
  }
  m_status = block->result;
  if (m_status == 0) m_inWork = block->inWork;
  return m_status == 0;
}

void ReaderComm::Close() {
  if (!m_worker) return;
  const std::shared_ptr<WorkerBlock> block = std::move(m_worker);
  if (m_status == kStatusTimeout) {
    // The device stack behind the handles is hung: no call on them from here.
    block->abandoned = true;
    block->stop = true;
    block->work.Ring();
    return;
  }
  ReleaseDevice(*block);
  block->stop = true;
  block->work.Ring();
  if (!block->finished.WaitFor(m_config.timeouts.workerStop)) block->abandoned = true;
}

bool ReaderComm::Exchange(const std::string& command, std::string& reply) {
  m_status = 0;
  if (!m_worker) return false;
  if (!IsCommandText(command)) {
    m_status = kStatusBadCommand;
    return false;
  }
  m_worker->command = command;
  if (!RunJob(Job::Exchange)) return false;
  reply = m_worker->response;
  return true;
}

bool ReaderComm::BeginTransaction() {
  m_status = 0;
  return m_worker && RunJob(Job::BeginTransaction);
}

bool ReaderComm::EndTransaction() {
  m_status = 0;
  return m_worker && RunJob(Job::EndTransaction);
}

bool ReaderComm::RunJob(Job job) {
  WorkerBlock& block = *m_worker;
  block.job = job;
  block.work.Ring();
  m_status = block.done.WaitFor(m_config.timeouts.exchange) ? block.result : kStatusTimeout;
  if (m_status == 0) return true;
  Close();
  return false;
}

bool ReaderComm::Transmit(const std::string& command, std::string& reply) {
  if (!Exchange(command, reply)) return false;
  if (m_isHid) return true;
  // T=0: "61xx" says the card holds xx more bytes; ask for them once.
  if (reply.size() == 4 && reply.compare(0, 2, "61") == 0) {
    std::string available = reply.substr(2, 2);
    // An announced 0x34 is fetched as 0x35 bytes; of that full answer the
    // last byte and the status word give way to "9000".
    const bool widened = available == "34";
    if (widened) available = "35";
    if (!Exchange("00C00000" + available, reply)) return false;
    if (widened && reply.size() == 110) reply = reply.substr(0, 104) + "9000";
  }
  return true;
}

void ReaderComm::WorkerThreadProc(const std::shared_ptr<WorkerBlock>& block) {
  WorkerLoop(*block);
  if (block->abandoned) ReleaseDevice(*block);
  block->finished.Set();
}

void ReaderComm::WorkerLoop(WorkerBlock& block) {
  WorkerConnect(block);
  block.work.Wait();
  while (!block.stop) {
    if (block.job == Job::Exchange) WorkerExchange(block);
    else WorkerTransaction(block);
    block.done.Ring();
    block.work.Wait();
  }
}

void ReaderComm::WorkerConnect(WorkerBlock& block) {
  int32_t result = 0;
  if (block.isHid) {
    block.hid = block.backend->CreateHidPort();
    if (block.hid->Open(block.name) != 0) {
      result = kStatusHidOpenFailed;
    } else {
      const platform::hid::HidCaps caps = block.hid->Caps();
      block.link.port = block.hid.get();
      block.link.inputLength = caps.inputLength;
      block.link.outputLength = caps.outputLength;
      if (caps.featureLength != 0) {
        block.link.featureReports = true;
        block.link.inputLength = block.link.outputLength = caps.featureLength;
      }
      block.link.reportWrite = block.config.timeouts.reportWrite;
      block.link.reportRead = block.config.timeouts.reportRead;
      block.link.chunkExchange = block.config.timeouts.chunkExchange;
      block.framing = FramingFor(block.name, block.config);
      if (!ReportLengthsUsable(block.link, block.framing)) {
        block.hid->Close();
        block.link.port = nullptr;
        result = kStatusHidOpenFailed;
      } else {
        // A HID terminal is always in its working state. hidraw keeps its own
        // input queue, so there is no buffer count to set.
        block.inWork = true;
      }
    }
  } else {
    block.pcsc = block.backend->CreatePcscConnection();
    result = block.pcsc->EstablishContext();
    if (result == 0) {
      for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        result = block.pcsc->Connect(block.name, block.shared);
        if (result == 0 || attempt == kConnectAttempts) break;
        if (result == platform::pcsc::kSharingViolation) platform::SleepFor(100ms);
        else if (result == platform::pcsc::kRemovedCard) platform::SleepFor(500ms);
        else break;
      }
    }
    if (result == 0) {
      block.inWork = true;
      if (block.name.find("FMSH FM15160") != std::string::npos) {
        block.inWork = false;
      } else {
        std::vector<uint8_t> atr;
        result = block.pcsc->Status(atr);
        // A terminal waiting for firmware answers with 07 AC as ATR bytes 4 and 5.
        if (atr.size() >= 5 && atr[3] == 0x07 && atr[4] == 0xAC) block.inWork = false;
      }
    }
  }
  block.result = result;
  block.done.Ring();
}

void ReaderComm::WorkerExchange(WorkerBlock& block) {
  const std::vector<uint8_t> command = DecodeHex(block.command);
  std::vector<uint8_t> reply(kReplyBufferSize);
  std::size_t count = 0;
  int32_t result;
  if (block.isHid) {
    result = block.framing == HidFraming::Framed
                 ? StmExchange(block.link, command.data(), command.size(), reply.data(), count)
                 : HidChunkExchange(block.link, command.data(), command.size(), reply.data(), count);
  } else {
    result = block.pcsc->Transmit(command.data(), command.size(), reply.data(), reply.size(), count);
  }
  if (result == 0) {
    block.response = HexUpper(reply.data(), count);
    // The terminal layer expects "0A00" in front of a HID pass-through reply.
    if (block.isHid && block.command.compare(0, 8, "BCB60000") == 0 && block.response.size() >= 8 &&
        EndsWith(block.response, "9000"))
      block.response = "0A00" + block.response;
  }
  block.result = result;
}

void ReaderComm::WorkerTransaction(WorkerBlock& block) {
  if (block.isHid) {
    block.result = 0;
    return;
  }
  block.result = block.job == Job::BeginTransaction ? block.pcsc->BeginTransaction() : block.pcsc->EndTransaction();
}

void ReaderComm::ReleaseDevice(WorkerBlock& block) {
  if (block.hid) block.hid->Close();
  block.link.port = nullptr;
  if (block.pcsc) {
    block.pcsc->Disconnect();
    block.pcsc->ReleaseContext();
  }
}
