/*
 * An accept thread waits on the listener and starts one thread per connection; that thread reads a
 * single request, records it, runs the handler and writes the reply through a SimChannel. The stop
 * pipe is the signal both kinds of thread share: Stop() writes one byte that WaitReadable() polls
 * but does not consume, so it stays visible to the other threads. mutex_ guards the connection
 * list, the recorded requests and the handler time. Shutdown goes from the accept thread to the
 * connection threads, and the pipe and TLS context go last because running threads use them.
 */
#include "sim/httpserver/SimHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <strings.h>

#include "sim/httpserver/SimChannel.h"
#include "sim/httpserver/SimTlsIdentity.h"

namespace sim {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// Strips blanks and tabs only; text made of nothing else gives an empty string, so " 12\t" becomes
// "12".
std::string Trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A status outside the list keeps its number and gets a neutral phrase: 503 is sent as "503
// Status".
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
  }
}

// A server context holding the identity's certificate and key.
ssl_ctx_st* MakeTlsContext(const SimTlsIdentity& identity) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert = BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size()));
  BIO* key = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
  X509* x509 = cert ? PEM_read_bio_X509(cert, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* pkey = key ? PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr) : nullptr;
  // The tests stop at the first failure, so no null pointer reaches the SSL_CTX calls. The last
  // one checks that the key belongs to the certificate.
  const bool ok = ctx != nullptr && x509 != nullptr && pkey != nullptr && SSL_CTX_use_certificate(ctx, x509) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, pkey) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  // The context holds its own references to both objects, so they are released here on success as
  // well as on failure.
  X509_free(x509);
  EVP_PKEY_free(pkey);
  BIO_free(cert);
  BIO_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("the TLS identity cannot be used");
  }
  return ctx;
}

// Splits "GET /a?b=1 HTTP/1.1" at its first two blanks into method, target and version, then takes
// one header per line. A missing blank or a header line without a colon gives nullopt, which
// Serve() answers with 400.
std::optional<SimHttpRequest> ParseHead(const std::string& head) {
  SimHttpRequest request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  // Without a first blank, npos + 1 wraps to 0 and this search just starts over; the next line
  // rejects that case.
  const auto secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string::npos || secondSpace == std::string::npos) return std::nullopt;
  request.method = requestLine.substr(0, firstSpace);
  request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  request.version = requestLine.substr(secondSpace + 1);
  while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    // Repeated names stay separate entries, and Header() returns the first of them.
    request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
  return request;
}

}  // namespace

std::optional<std::string> SimHttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

// Without a "?" find() gives npos and substr() returns the whole target.
std::string SimHttpRequest::Path() const { return target.substr(0, target.find('?')); }

// The destructor does not run when a constructor throws, so each failure below releases what was
// acquired before it.
SimHttpServer::SimHttpServer(Handler handler, std::uint16_t port, const SimTlsIdentity* tls)
    : handler_(std::move(handler)) {
  if (tls != nullptr) tls_ = MakeTlsContext(*tls);
  if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    SSL_CTX_free(tls_);
    throw std::runtime_error("pipe2 failed");
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int yes = 1;
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Taken before the close calls, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    SSL_CTX_free(tls_);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
  }
  // getsockname() has put the bound address back into `address`, so a requested port 0 has become
  // the port the kernel chose.
  port_ = ntohs(address.sin_port);
  // Started last, because the loop uses the listener and the pipe at once and hands the TLS
  // context to the connections.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

SimHttpServer::~SimHttpServer() {
  Stop();
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
  SSL_CTX_free(tls_);
}

void SimHttpServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop().
  if (stopping_.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &byte, 1);
  // With the accept thread gone, no connection can be added and nothing polls the listener while
  // it is closed.
  if (acceptThread_.joinable()) acceptThread_.join();
  // Later connects are refused, not left waiting in the backlog.
  ::close(listener_);
  listener_ = -1;
  // The list is swapped out and joined without the lock: each connection thread takes mutex_ to
  // set `done`, so joining under it would deadlock. A swap leaves the list nodes in place, and the
  // threads' references stay valid.
  std::list<Connection> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (Connection& connection : connections) connection.thread.join();
}

std::chrono::nanoseconds SimHttpServer::AnswerTime() const {
  std::lock_guard lock(mutex_);
  return answerTime_;
}

std::vector<SimHttpRequest> SimHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Waits without a timeout; false means the server is stopping or poll() failed. The stop pipe wins
// when both descriptors are ready.
bool SimHttpServer::WaitReadable(int socket) const {
  pollfd fds[2] = {{socket, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    // An error or hang-up counts as readable too, so the caller's next call on the socket meets
    // it.
    if (fds[0].revents != 0) return true;
  }
}

void SimHttpServer::AcceptLoop() {
  while (WaitReadable(listener_)) {
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished connections are joined here, so a long run keeps no dead threads.
    for (auto it = connections_.begin(); it != connections_.end();) {
      // `done` is set under mutex_ as the thread's last step, so seeing it here means the thread
      // needs the lock no more and the join cannot deadlock.
      if (it->done) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    // List elements do not move when others are added or erased, so the thread can keep a
    // reference to its own.
    Connection& connection = connections_.emplace_back();
    // The lock is still held here, so `done` cannot be set before the thread object has been
    // stored.
    connection.thread = std::thread([this, socket, &connection] {
      Serve(socket);
      std::lock_guard done(mutex_);
      connection.done = true;
    });
  }
}

void SimHttpServer::Serve(int socket) {
  SimChannel channel(socket, tls_, stopPipe_[0]);
  if (!channel.Handshake()) return;
  std::string data;
  std::size_t headEnd = std::string::npos;
  char buffer[4096];
  auto readMore = [&]() {
    const std::size_t got = channel.Read(buffer, sizeof buffer);
    data.append(buffer, got);
    return got > 0;
  };
  // The head announces the full body length whatever is sent after it. A Cut reply with a 100-byte
  // body and sentBytes 10 announces 100 and sends 10; a sentBytes above the body size is capped.
  auto finish = [&](const SimHttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size()) +
            "\r\nConnection: close\r\n\r\n";
    using Delivery = SimHttpReply::Delivery;
    if (reply.delivery == Delivery::Raw) {
      channel.Write(reply.body.data(), reply.body.size());
    } else if (channel.Write(head.data(), head.size()) && !reply.headOnly) {
      const std::size_t bytes = reply.delivery == Delivery::Whole ? reply.body.size()
                                                                  : std::min(reply.sentBytes, reply.body.size());
      if (channel.Write(reply.body.data(), bytes) && reply.delivery == Delivery::Stall) {
        // Hold the connection until the client gives up or the server stops.
        while (channel.Read(buffer, sizeof buffer) > 0) {
        }
      }
    }
  };

  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    // The size is tested before each read of at most 4096 bytes, so the buffer can reach 65536 +
    // 4096 = 69632 bytes before the connection is dropped without a reply.
    if (data.size() > kMaxHeaderBytes || !readMore()) return;
  }
  // Keeps the line break that ends the last header line. For "GET / HTTP/1.1" headEnd is 14, the
  // head has 16 bytes and ParseHead() finds no headers.
  auto request = ParseHead(data.substr(0, headEnd + 2));
  if (!request) return finish({400, "text/plain", "bad request"});
  if (request->Header("Transfer-Encoding")) return finish({501, "text/plain", "chunked bodies are not taken"});
  std::size_t length = 0;
  if (const auto value = request->Header("Content-Length")) {
    try {
      // Text without leading digits and values out of range throw and get 400; "-1" wraps to a
      // huge number, which the size test below turns away.
      length = std::stoul(*value);
    } catch (const std::exception&) {
      return finish({400, "text/plain", "bad length"});
    }
  }
  if (length > kMaxBodyBytes) return finish({400, "text/plain", "body too large"});
  // Removes the head and its four-byte terminator; body bytes that came in the same read stay in
  // `data`.
  data.erase(0, headEnd + 4);
  while (data.size() < length) {
    if (!readMore()) return;
  }
  request->body = data.substr(0, length);
  request->received = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so Requests() also shows a request still being answered.
    // Malformed and incomplete ones do not get this far.
    requests_.push_back(*request);
  }
  const auto answering = std::chrono::steady_clock::now();
  // Runs without mutex_, so handlers can overlap and may call Requests() themselves.
  const SimHttpReply reply = handler_(*request);
  {
    std::lock_guard lock(mutex_);
    // Summed over the threads: two overlapping handlers of 10 ms add 20 ms. Sending the reply is
    // not counted.
    answerTime_ += std::chrono::steady_clock::now() - answering;
  }
  finish(reply);
}

}  // namespace sim
