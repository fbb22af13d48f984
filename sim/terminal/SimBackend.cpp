/*
 * Hands out PC/SC connections and HID ports that lead to one simulated terminal, and injects the
 * faults a test has set. The backend and its connections share one State under one mutex, so a
 * fault set on the backend also reaches connections already made, and sharing and transactions are
 * judged across all of them. A connection needs EstablishContext before Connect and Connect before
 * an exchange, which otherwise gets kInvalidHandle. Shared pointers keep the state and the
 * terminal alive for a connection that outlives the backend.
 */
#include "SimBackend.h"

#include <algorithm>
#include <cstring>

namespace sim {

// The mutex guards every other field. A nonzero contextError or statusError lasts until it is set
// back to 0; the connect and transmit counts run down by one per use, and failPrefix serves for
// one match.
struct SimBackend::State {
  std::mutex mutex;
  int32_t contextError = 0;
  int32_t connectError = 0;
  int connectFailures = 0;
  int connectHangs = 0;
  int32_t transmitError = 0;
  int transmitFailures = 0;
  std::string failPrefix;  // FailTransmitOf: the command it waits for (hex)
  int32_t failPrefixError = 0;
  bool failPrefixReaches = false;
  int32_t statusError = 0;
  bool atrSet = false;
  Bytes atr;
  bool exclusiveHeld = false;
  int holders = 0;
  // Compared by address only and never dereferenced.
  const void* transactionOwner = nullptr;  // the connection in a transaction
  Counts counts;
  std::string lastReader;
  bool lastShared = false;
};

// One PC/SC connection: context and card handle over the simulated terminal.
// Exclusive connections exclude every other one, as the smart-card service does.
class SimBackend::Connection final : public platform::pcsc::IPcscConnection {
 public:
  Connection(std::shared_ptr<TerminalSim> terminal, std::shared_ptr<State> state)
      : terminal_(std::move(terminal)), state_(std::move(state)) {}
  // Both calls do nothing once their handle is gone, so a caller that already released them is not
  // counted twice.
  ~Connection() override {
    Disconnect();
    ReleaseContext();
  }

  int32_t EstablishContext() override {
    std::lock_guard lock(state_->mutex);
    if (state_->contextError != 0) return state_->contextError;
    context_ = true;
    return 0;
  }

  int32_t Connect(const std::string& reader, bool shared) override {
    bool hang = false;
    {
      std::lock_guard lock(state_->mutex);
      // Counted and recorded before any check, so refused and hung attempts show up in Calls and
      // LastReader too.
      ++state_->counts.connectAttempts;
      state_->lastReader = reader;
      state_->lastShared = shared;
      if (state_->connectHangs > 0) {
        --state_->connectHangs;
        hang = true;
      }
    }
    // Hangs with the mutex released, or every other connection and the test's own calls would
    // block as long. The checks below therefore run on the state as it is after the hang.
    if (hang) terminal_->Hang();
    std::lock_guard lock(state_->mutex);
    if (!context_) return platform::pcsc::kInvalidHandle;
    // After FailConnects(status, 2) the next two attempts that hold a context fail, and the third
    // goes on to the sharing check. An attempt without a context does not use one up.
    if (state_->connectFailures > 0) {
      --state_->connectFailures;
      return state_->connectError;
    }
    // With one shared holder, a second shared attempt gets in and holders becomes 2, while an
    // exclusive attempt is refused. With an exclusive holder both are refused.
    if (state_->exclusiveHeld || (!shared && state_->holders > 0)) return platform::pcsc::kSharingViolation;
    ++state_->holders;
    if (!shared) state_->exclusiveHeld = true;
    // Remembered per connection, so that Disconnect lifts exclusiveHeld only if this connection
    // had set it.
    exclusive_ = !shared;
    card_ = true;
    terminal_->Reset();
    return 0;
  }

  int32_t Status(std::vector<uint8_t>& atr) override {
    std::lock_guard lock(state_->mutex);
    if (!card_) return platform::pcsc::kInvalidHandle;
    if (state_->statusError != 0) return state_->statusError;
    // The separate flag lets a test set an empty ATR, which would otherwise look like none set.
    atr = state_->atrSet ? state_->atr : terminal_->Atr();
    return 0;
  }

  int32_t Transmit(const uint8_t* command, std::size_t length, uint8_t* reply, std::size_t capacity,
                   std::size_t& replyLength) override {
    // Cleared first, so that every failing return leaves a reply length of 0.
    replyLength = 0;
    int32_t lostError = 0;
    {
      std::lock_guard lock(state_->mutex);
      if (!card_) return platform::pcsc::kInvalidHandle;
      if (state_->transactionOwner != nullptr && state_->transactionOwner != this)
        return platform::pcsc::kSharingViolation;
      // Comes before the prefix check, so a transmit that fails here leaves failPrefix waiting for
      // a later one.
      if (state_->transmitFailures > 0) {
        --state_->transmitFailures;
        return state_->transmitError;
      }
      // The comparison is on text as ToHex writes it, in uppercase and without spaces: the bytes
      // 00 A4 04 become "00A404", which the prefix "00A4" matches and "00a4" does not.
      if (!state_->failPrefix.empty() && ToHex(Bytes(command, command + length)).starts_with(state_->failPrefix)) {
        // Cleared on the first match, so a repeat of the same command goes through.
        state_->failPrefix.clear();
        if (!state_->failPrefixReaches) return state_->failPrefixError;
        lostError = state_->failPrefixError;
      }
    }
    // Runs without the state mutex, so a test can read counts or set faults while a long exchange
    // is under way.
    const Bytes answer = terminal_->Process(Bytes(command, command + length), TerminalSim::Face::Pcsc);
    if (lostError != 0) return lostError;  // the terminal did the command; its reply is lost
    // By now the terminal has done the command; the caller's buffer stays untouched.
    if (answer.size() > capacity) return static_cast<int32_t>(0x80100008u);  // insufficient buffer
    std::copy(answer.begin(), answer.end(), reply);
    replyLength = answer.size();
    return 0;
  }

  // Another connection's transaction is refused at once (the service would
  // make the caller wait for it).
  int32_t BeginTransaction() override {
    std::lock_guard lock(state_->mutex);
    if (!card_) return platform::pcsc::kInvalidHandle;
    if (state_->transactionOwner != nullptr && state_->transactionOwner != this)
      return platform::pcsc::kSharingViolation;
    // The owner may begin again, which counts again but does not nest: a single EndTransaction
    // frees the terminal for the others.
    state_->transactionOwner = this;
    ++state_->counts.transactions;
    return 0;
  }

  int32_t EndTransaction() override {
    std::lock_guard lock(state_->mutex);
    if (!card_) return platform::pcsc::kInvalidHandle;
    if (state_->transactionOwner != this) return platform::pcsc::kNotTransacted;
    state_->transactionOwner = nullptr;
    ++state_->counts.transactionEnds;
    return 0;
  }

  void Disconnect() override {
    std::lock_guard lock(state_->mutex);
    if (!card_) return;
    // Otherwise the others would be refused for good on behalf of a connection that is gone.
    if (state_->transactionOwner == this) state_->transactionOwner = nullptr;
    card_ = false;
    --state_->holders;
    if (exclusive_) state_->exclusiveHeld = false;
    ++state_->counts.disconnects;
  }

  void ReleaseContext() override {
    std::lock_guard lock(state_->mutex);
    if (!context_) return;
    context_ = false;
    ++state_->counts.contextReleases;
  }

 private:
  std::shared_ptr<TerminalSim> terminal_;
  std::shared_ptr<State> state_;
  bool context_ = false;
  bool card_ = false;
  bool exclusive_ = false;
};

// The reader device owns its port; the backend keeps the one fake device
// behind it, so tests can look at it after the device is gone.
class SimBackend::HidHandle final : public platform::hid::IHidPort {
 public:
  explicit HidHandle(std::shared_ptr<FakeHidPort> port) : port_(std::move(port)) {}
  ~HidHandle() override { Close(); }
  int32_t Open(const std::string& path) override {
    const int32_t opened = port_->Open(path);
    open_ = opened == 0;
    return opened;
  }
  platform::hid::HidCaps Caps() const override { return port_->Caps(); }
  int32_t Write(const uint8_t* report, std::size_t length, std::chrono::milliseconds timeout) override {
    return port_->Write(report, length, timeout);
  }
  int32_t Read(uint8_t* buffer, std::size_t length, std::chrono::milliseconds timeout,
               std::size_t& received) override {
    return port_->Read(buffer, length, timeout, received);
  }
  int32_t SetFeature(const uint8_t* report, std::size_t length) override { return port_->SetFeature(report, length); }
  int32_t GetFeature(uint8_t* buffer, std::size_t length) override { return port_->GetFeature(buffer, length); }
  void Close() override {
    // Only a handle whose own Open succeeded closes the shared port, so dropping an unused handle
    // does not close it for another.
    if (open_) port_->Close();
    open_ = false;
  }

 private:
  std::shared_ptr<FakeHidPort> port_;
  bool open_ = false;
};

// The fake port is built from the member terminal_, since the parameter has been moved from by
// then; this relies on terminal_ being declared before hid_. With Framed framing hidCaps is
// ignored in favour of FramedCaps.
SimBackend::SimBackend(std::shared_ptr<TerminalSim> terminal, FakeHidPort::Framing hidFraming,
                       platform::hid::HidCaps hidCaps)
    : terminal_(std::move(terminal)),
      hid_(std::make_shared<FakeHidPort>(terminal_, hidFraming,
                                         hidFraming == FakeHidPort::Framing::Framed ? FakeHidPort::FramedCaps()
                                                                                    : hidCaps)),
      state_(std::make_shared<State>()) {}

platform::hid::HidCaps SimBackend::DefaultChunkedCaps() {
  platform::hid::HidCaps caps;
  caps.inputLength = caps.outputLength = 65;
  return caps;
}

std::unique_ptr<platform::pcsc::IPcscConnection> SimBackend::CreatePcscConnection() {
  std::lock_guard lock(state_->mutex);
  ++state_->counts.connections;
  return std::make_unique<Connection>(terminal_, state_);
}

std::unique_ptr<platform::hid::IHidPort> SimBackend::CreateHidPort() {
  std::lock_guard lock(state_->mutex);
  ++state_->counts.hidPorts;
  return std::make_unique<HidHandle>(hid_);
}

void SimBackend::FailContext(int32_t status) {
  std::lock_guard lock(state_->mutex);
  state_->contextError = status;
}

// A new call replaces what is left of the earlier count instead of adding to it, and 0 times
// cancels it.
void SimBackend::FailConnects(int32_t status, int times) {
  std::lock_guard lock(state_->mutex);
  state_->connectError = status;
  state_->connectFailures = times;
}

void SimBackend::HangConnects(int times) {
  std::lock_guard lock(state_->mutex);
  state_->connectHangs = times;
}

void SimBackend::FailTransmits(int32_t status, int times) {
  std::lock_guard lock(state_->mutex);
  state_->transmitError = status;
  state_->transmitFailures = times;
}

// One such fault can be pending at a time: a second call replaces the first, and an empty prefix
// cancels it.
void SimBackend::FailTransmitOf(const std::string& commandPrefix, int32_t status, bool reachesTerminal) {
  std::lock_guard lock(state_->mutex);
  state_->failPrefix = commandPrefix;
  state_->failPrefixError = status;
  state_->failPrefixReaches = reachesTerminal;
}

void SimBackend::FailStatus(int32_t status) {
  std::lock_guard lock(state_->mutex);
  state_->statusError = status;
}

void SimBackend::SetAtr(Bytes atr) {
  std::lock_guard lock(state_->mutex);
  state_->atr = std::move(atr);
  state_->atrSet = true;
}

// The copy is taken under the lock, so its counters all belong to the same moment.
SimBackend::Counts SimBackend::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->counts;
}

std::string SimBackend::LastReader() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastReader;
}

bool SimBackend::InTransaction() const {
  std::lock_guard lock(state_->mutex);
  return state_->transactionOwner != nullptr;
}

bool SimBackend::LastShared() const {
  std::lock_guard lock(state_->mutex);
  return state_->lastShared;
}

}  // namespace sim
