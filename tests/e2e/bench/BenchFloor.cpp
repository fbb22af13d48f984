/*
 * Times the raw operations beneath a flow: PC/SC transmits, thread hand-overs, loopback and HTTP
 * exchanges, and file writes and removals. Each timing function prepares its data first, reads a
 * steady clock around the work and returns the difference; SpreadOf then condenses such samples.
 * The PC/SC and front-end clients need a Connect before anything is sent, which BarePcsc::Run does
 * itself for each share of the commands. The socket users share the small send and receive
 * helpers. Refused operations surface as std::runtime_error, while the loopback peer's own thread
 * merely drops the connection.
 */
#include "BenchFloor.h"

#include <PCSC/winscard.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/fs/ReplacingFile.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Two digits make one byte: "00B0" gives 0x00, 0xB0. An odd last digit is dropped, and a pair in
// which stoul finds no number throws std::invalid_argument.
std::vector<BYTE> FromHex(const std::string& hex) {
  std::vector<BYTE> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

void Check(LONG rv, const char* what) {
  if (rv != SCARD_S_SUCCESS) throw std::runtime_error(std::string(what) + ": " + pcsc_stringify_error(rv));
}

// send may accept only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a peer that has closed into a false result instead of a SIGPIPE that would end the
// process.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Blocks until exactly `size` bytes are in. A peer that closes earlier makes recv return 0, which
// counts as failure.
bool ReceiveAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A blocking connection to 127.0.0.1:port, without Nagle's delay; -1 when
// it cannot be made.
int Connect(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The header keeps both handles as plain long so that it needs no PC/SC include; this stops the
// build where they would not fit.
static_assert(sizeof(SCARDCONTEXT) == sizeof(long) && sizeof(SCARDHANDLE) == sizeof(long));

BarePcsc::~BarePcsc() {
  if (Connected()) Disconnect();
}

void BarePcsc::Connect() {
  SCARDCONTEXT context = 0;
  Check(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), "SCardEstablishContext");
  // Stored at once: if a later step throws, Connected() is already true and the destructor still
  // releases the context.
  context_ = context;
  char names[4096];
  DWORD namesLength = sizeof names;
  // The names are not used; the call is made for the time it takes, as is SCardStatus below.
  Check(SCardListReaders(context, nullptr, names, &namesLength), "SCardListReaders");
  SCARDHANDLE card = 0;
  DWORD protocol = 0;
  Check(SCardConnect(context, reader_.c_str(), SCARD_SHARE_EXCLUSIVE, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                     &protocol),
        "SCardConnect");
  card_ = card;
  protocol_ = protocol;
  // The length goes in as the buffer's capacity, so it is set afresh after the reader list has
  // used it.
  DWORD nameLength = sizeof names;
  DWORD state = 0;
  DWORD statusProtocol = 0;
  BYTE atr[MAX_ATR_SIZE];
  DWORD atrLength = sizeof atr;
  Check(SCardStatus(card, names, &nameLength, &state, &statusProtocol, atr, &atrLength), "SCardStatus");
}

void BarePcsc::Send(const std::string& command) {
  const std::vector<BYTE> apdu = FromHex(command);
  BYTE reply[4096];
  DWORD length = sizeof reply;
  // Only T0 and T1 were offered in SCardConnect, so whatever is not T0 is T1.
  const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
  // Only a failed transmit throws. The reply, including the card's status words, is not looked at.
  Check(SCardTransmit(card_, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, reply, &length),
        "SCardTransmit");
}

void BarePcsc::Disconnect() {
  // Results are ignored because the destructor comes here too and must not throw. Zeroing context_
  // afterwards keeps the destructor from releasing a second time.
  SCardDisconnect(card_, SCARD_LEAVE_CARD);
  SCardReleaseContext(context_);
  context_ = 0;
  card_ = 0;
}

Seconds BarePcsc::Run(const std::vector<std::string>& commands, std::size_t connects, Seconds* transmits) {
  // At least one connection, which also keeps the division below from dividing by zero.
  connects = std::max<std::size_t>(connects, 1);
  const std::size_t share = commands.size() / connects;
  const auto start = Clock::now();
  std::size_t next = 0;
  Seconds sending{0};
  for (std::size_t c = 0; c < connects; ++c) {
    Connect();
    // The last connection takes the remainder: 10 commands over 3 connects go as 3, 3 and 4. With
    // 2 commands over 5 connects the share is 0, and the last one sends both.
    const std::size_t end = c + 1 == connects ? commands.size() : next + share;
    const auto first = Clock::now();
    for (; next < end; ++next) Send(commands[next]);
    sending += Clock::now() - first;
    Disconnect();
  }
  if (transmits != nullptr) *transmits = sending;
  return Clock::now() - start;
}

HandOverThread::HandOverThread() {
  // Checked before the thread starts, since throwing with a running std::thread member would
  // terminate the process.
  if (!work_.Usable() || !done_.Usable()) throw std::runtime_error("no hand-over without descriptors");
  thread_ = std::thread([this] { Loop(); });
}

HandOverThread::~HandOverThread() {
  // Set before the ring, because the loop looks at stop_ only after its wait returns.
  stop_ = true;
  work_.Ring();
  thread_.join();
}

void HandOverThread::Loop() {
  for (;;) {
    work_.Wait();
    if (stop_) return;
    try {
      (*job_)();
    } catch (...) {
      // An exception leaving the thread would end the process. Kept here, it lets done_ ring as
      // usual, so Run does not wait forever.
      error_ = std::current_exception();
    }
    done_.Ring();
  }
}

// Only a pointer to the job is handed over; it stays valid because Run does not return before the
// job has ended. There is one slot, so only one caller may be in Run at a time.
void HandOverThread::Run(const std::function<void()>& job) {
  job_ = &job;
  work_.Ring();
  done_.Wait();
  job_ = nullptr;
  // The exchange empties error_, so the next Run does not throw an old failure again.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

Seconds HandOverCost(const std::string& reader, const std::vector<std::string>& commands) {
  // Declared before the worker, so the worker's thread is joined before the client it works on is
  // destroyed.
  BarePcsc pcsc(reader);
  HandOverThread worker;
  worker.Run([&pcsc] { pcsc.Connect(); });
  auto start = Clock::now();
  for (const std::string& command : commands) pcsc.Send(command);
  const Seconds inline_sends = Clock::now() - start;
  start = Clock::now();
  for (const std::string& command : commands) worker.Run([&pcsc, &command] { pcsc.Send(command); });
  const Seconds handed = Clock::now() - start;
  worker.Run([&pcsc] { pcsc.Disconnect(); });
  // Both loops use the same open connection, so connecting cancels out. Noise can make the
  // difference negative.
  return handed - inline_sends;
}

void BareFrontEnd::Connect() {
  // Drops an earlier connection so its descriptor does not leak.
  Close();
  fd_ = bench::Connect(port_);
  if (fd_ < 0) throw std::runtime_error("the front-end refuses a connection");
}

void BareFrontEnd::Exchange() {
  // A head of 25 characters whose length field says no body follows; the
  // refusal is a head of 31.
  static const std::string request = std::string(21, '0') + "0000";
  // Reading the whole 31-character refusal leaves nothing behind on the kept connection for the
  // next exchange to trip over.
  char reply[31];
  if (fd_ < 0 || !SendAll(fd_, request.data(), request.size()) || !ReceiveAll(fd_, reply, sizeof reply))
    throw std::runtime_error("a front-end exchange failed");
}

void BareFrontEnd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

LoopbackPeer::LoopbackPeer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0, so the system picks a free port; getsockname then reads it back for port_.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the loopback peer cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

// The shutdown makes the blocked accept4 fail, which ends Serve. The descriptor is closed only
// after the join, so the thread cannot use a number that has been given out again.
LoopbackPeer::~LoopbackPeer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

// Serves one connection at a time and returns when accept4 fails. A client that closes early only
// ends its own exchange.
void LoopbackPeer::Serve() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The first four bytes give the sizes of the request and of the reply.
    unsigned char sizes[4];
    if (ReceiveAll(fd, reinterpret_cast<char*>(sizes), 4)) {
      std::string buffer(static_cast<std::size_t>(sizes[0] << 8 | sizes[1]), '\0');
      const std::string reply(static_cast<std::size_t>(sizes[2] << 8 | sizes[3]), 'R');
      if (ReceiveAll(fd, buffer.data(), buffer.size())) SendAll(fd, reply.data(), reply.size());
    }
    ::close(fd);
  }
}

// The message is a four-byte head plus the request, so 256 puts 260 bytes on the wire. Sizes go
// high byte first (256 is 1, 0), so each must be below 65536.
Seconds LoopbackPeer::Exchange(std::size_t count, std::size_t request, std::size_t reply) {
  std::string message(request + 4, 'Q');
  message[0] = static_cast<char>(request >> 8);
  message[1] = static_cast<char>(request & 0xFF);
  message[2] = static_cast<char>(reply >> 8);
  message[3] = static_cast<char>(reply & 0xFF);
  std::string answer(reply, '\0');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    SendAll(fd, message.data(), message.size()) && ReceiveAll(fd, answer.data(), answer.size());
    ::close(fd);
    if (!ok) throw std::runtime_error("a loopback exchange failed");
  }
  return Clock::now() - start;
}

// Reads up to the server's close and discards the reply, so its status does not matter. The
// request is built once, outside the timing.
Seconds HttpExchanges(unsigned short port, std::size_t count) {
  const std::string body = "userid=floor&amount=0000000050";
  const std::string request = "POST /floor HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  char buffer[4096];
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = Connect(port);
    if (fd < 0 || !SendAll(fd, request.data(), request.size())) throw std::runtime_error("an HTTP exchange failed");
    // The server closes the connection after its reply.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
  }
  return Clock::now() - start;
}

// Every round commits to the same name, so from the second on each write replaces an existing
// file.
Seconds DurableWrites(const std::filesystem::path& folder, std::size_t count, std::size_t bytes) {
  const std::string content(bytes, 'D');
  const auto start = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    platform::ReplacingFile file(folder / "FLOOR");
    if (!file.Open() || !file.Write(content) || !file.Commit()) throw std::runtime_error("a durable write failed");
  }
  // Taken before the clean-up, whose failure is ignored through ec.
  const auto took = Clock::now() - start;
  std::error_code ec;
  std::filesystem::remove(folder / "FLOOR", ec);
  return took;
}

Seconds RecordFrees(const std::filesystem::path& folder, std::size_t count, std::size_t bytes) {
  if (count == 0) return Seconds(0);
  const std::string content(bytes, 'F');
  std::vector<std::filesystem::path> records;
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(folder / ("FREED" + std::to_string(i)));
    platform::ReplacingFile file(records.back());
    if (!file.Open() || !file.Write(content) || !file.Commit()) throw std::runtime_error("a durable write failed");
  }
  // The clock starts only after all records, each under its own name, are written, so just the
  // unlinks are timed.
  const auto start = Clock::now();
  for (const auto& record : records)
    if (::unlink(record.c_str()) != 0) throw std::runtime_error("a record cannot be removed");
  return Clock::now() - start;
}

// Takes a copy because it sorts. For 4, 1, 3, 2 the median is (2 + 3) / 2 = 2.5, with 1 and 4 as
// the ends; an odd count takes the middle value.
Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace bench
