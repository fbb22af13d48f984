#pragma once
// The simulated web site of the operator: the notice page "/notice/g/" and
// files to download, on a SimHttpServer at 127.0.0.1, and on request the same
// site over https. Each file can be told how to misbehave: no length header,
// a false length in its HEAD answer, 404 answers before the right one,
// another status, a redirect, a body cut short or stalled.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/httpserver/SimHttpServer.h"

namespace sim {

struct SimTlsIdentity;

struct WebFile {
  std::string body;
  // Content-Length in the HEAD and GET answers.
  bool announceLength = true;
  // The length the HEAD answer announces instead of the body's.
  std::optional<std::uint64_t> headLength = std::nullopt;
  // The first n HEAD (GET) requests are answered 404.
  int headNotFound = 0;
  int getNotFound = 0;
  // The GET answer announces the whole body, sends this many bytes and then
  // closes the connection (cut) or sends nothing more (stall).
  std::optional<std::size_t> cutAfter = std::nullopt;
  std::optional<std::size_t> stallAfter = std::nullopt;
  // The GET answer's status (the body goes with it) and content type.
  int status = 200;
  std::string contentType = "application/octet-stream";
  // The GET answer is "302 Found" to this address instead.
  std::optional<std::string> redirectTo = std::nullopt;
};

class WebServerSim {
 public:
  // Listens on 127.0.0.1, port 0. Throws std::runtime_error when it cannot.
  WebServerSim();
  ~WebServerSim();
  WebServerSim(const WebServerSim&) = delete;
  WebServerSim& operator=(const WebServerSim&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>", the site's address.
  std::string Address() const;

  // Serves the same site over https too, with `identity`'s certificate, on a
  // port of its own. Throws std::runtime_error when it cannot.
  void ServeHttps(const SimTlsIdentity& identity);
  // "https://127.0.0.1:<port>"; "" before ServeHttps.
  std::string HttpsAddress() const;

  static constexpr const char* kNoticePath = "/notice/g/";
  // The notice page (bytes as given, GBK); without one it answers 404.
  void SetNoticePage(std::string html);
  void AddFile(const std::string& path, WebFile file);
  void RemoveFile(const std::string& path);

  // Requests over http (over https), in arrival order.
  std::vector<SimHttpRequest> Requests() const;
  std::vector<SimHttpRequest> HttpsRequests() const;
  // Requests over http of that method and path so far.
  int Count(const std::string& method, const std::string& path) const;

 private:
  SimHttpReply Handle(const SimHttpRequest& request);
  SimHttpReply HandleFile(const SimHttpRequest& request, WebFile& file, int& headCount, int& getCount);

  struct Served {
    WebFile file;
    int heads = 0;
    int gets = 0;
  };

  mutable std::mutex mutex_;
  std::optional<std::string> noticePage_;
  std::map<std::string, Served> files_;
  std::unique_ptr<SimHttpServer> server_;
  std::unique_ptr<SimHttpServer> httpsServer_;
};

}  // namespace sim
