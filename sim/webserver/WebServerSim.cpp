/*
 * Answers http and, on request, https requests from one shared set of files and a notice page.
 * Both servers call Handle, which holds mutex_ for the whole answer, so content and request
 * counters are common to the two. Handle picks the notice page, a 404 or a stored file, and
 * HandleFile then applies that file's misbehaviour in a fixed order in which an earlier setting
 * hides later ones.
 */
#include "sim/webserver/WebServerSim.h"

#include "sim/httpserver/SimTlsIdentity.h"

namespace sim {
namespace {

constexpr const char* kNotFoundPage = "<html><body><h1>404 Not Found</h1></body></html>";

// A response written out here, for heads SimHttpServer does not make.
SimHttpReply RawResponse(const std::string& head, const std::string& body) {
  // `head` must be empty or consist of full lines ending in CRLF. Without a Content-Length the
  // client knows the body's end only by the connection closing.
  SimHttpReply reply;
  reply.delivery = SimHttpReply::Delivery::Raw;
  reply.body = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + head + "Connection: close\r\n\r\n" + body;
  return reply;
}

}  // namespace

// The handler captures `this` and uses mutex_, noticePage_ and files_, which are declared before
// server_ and so exist before it starts.
WebServerSim::WebServerSim()
    : server_(std::make_unique<SimHttpServer>([this](const SimHttpRequest& request) { return Handle(request); })) {}

// Both servers are stopped while the members their handlers use are still alive.
WebServerSim::~WebServerSim() {
  server_->Stop();
  if (httpsServer_) httpsServer_->Stop();
}

std::uint16_t WebServerSim::Port() const { return server_->Port(); }

std::string WebServerSim::Address() const { return "http://127.0.0.1:" + std::to_string(Port()); }

void WebServerSim::ServeHttps(const SimTlsIdentity& identity) {
  // Port 0 lets the system choose. A second call replaces the server, and with it the port and the
  // request log.
  httpsServer_ = std::make_unique<SimHttpServer>([this](const SimHttpRequest& request) { return Handle(request); },
                                                 0, &identity);
}

std::string WebServerSim::HttpsAddress() const {
  return httpsServer_ ? "https://127.0.0.1:" + std::to_string(httpsServer_->Port()) : std::string();
}

std::vector<SimHttpRequest> WebServerSim::HttpsRequests() const {
  return httpsServer_ ? httpsServer_->Requests() : std::vector<SimHttpRequest>();
}

void WebServerSim::SetNoticePage(std::string html) {
  std::lock_guard lock(mutex_);
  noticePage_ = std::move(html);
}

void WebServerSim::AddFile(const std::string& path, WebFile file) {
  std::lock_guard lock(mutex_);
  // Replacing a file also resets its HEAD and GET counters, so its initial 404 answers start over.
  files_[path] = Served{std::move(file)};
}

void WebServerSim::RemoveFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
}

std::vector<SimHttpRequest> WebServerSim::Requests() const { return server_->Requests(); }

int WebServerSim::Count(const std::string& method, const std::string& path) const {
  int count = 0;
  for (const SimHttpRequest& request : server_->Requests()) {
    if (request.method == method && request.Path() == path) ++count;
  }
  return count;
}

SimHttpReply WebServerSim::Handle(const SimHttpRequest& request) {
  std::lock_guard lock(mutex_);
  const std::string path = request.Path();
  // POST is accepted only here. A HEAD for this path falls through to the files and gets 404
  // unless one is stored there.
  if (path == kNoticePath && noticePage_ && (request.method == "POST" || request.method == "GET")) {
    return {200, "text/html; charset=GBK", *noticePage_};
  }
  const auto it = files_.find(path);
  if (it == files_.end() || (request.method != "HEAD" && request.method != "GET")) {
    SimHttpReply reply{404, "text/html", kNotFoundPage};
    reply.headOnly = request.method == "HEAD";
    return reply;
  }
  return HandleFile(request, it->second.file, it->second.heads, it->second.gets);
}

SimHttpReply WebServerSim::HandleFile(const SimHttpRequest& request, WebFile& file, int& headCount, int& getCount) {
  const bool head = request.method == "HEAD";
  // The count before this request: with getNotFound = 2, GETs 0 and 1 answer 404 and GET 2 gets
  // the file. HEAD and GET are counted apart.
  const int answered = head ? headCount++ : getCount++;
  if (answered < (head ? file.headNotFound : file.getNotFound)) {
    SimHttpReply reply{404, "text/html", kNotFoundPage};
    reply.headOnly = head;
    return reply;
  }
  // HEAD ignores the file's status, content type and redirect: it reports 200 even where a GET
  // would fail. A withheld length takes precedence over a false one.
  if (head) {
    if (!file.announceLength) return RawResponse("", "");
    if (file.headLength) return RawResponse("Content-Length: " + std::to_string(*file.headLength) + "\r\n", "");
    SimHttpReply reply{200, "application/octet-stream", file.body};
    reply.headOnly = true;
    return reply;
  }
  if (file.redirectTo) {
    SimHttpReply reply;
    reply.delivery = SimHttpReply::Delivery::Raw;
    reply.body = "HTTP/1.1 302 Found\r\nLocation: " + *file.redirectTo +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return reply;
  }
  // This path always sends 200 and the whole body, so status, content type, cut and stall have no
  // effect without a length.
  if (!file.announceLength) return RawResponse("", file.body);
  SimHttpReply reply{file.status, file.contentType, file.body};
  // If both are set, the cut wins. With a 100-byte body and cutAfter = 50, 100 bytes are announced
  // and 50 sent.
  if (file.cutAfter) {
    reply.delivery = SimHttpReply::Delivery::Cut;
    reply.sentBytes = *file.cutAfter;
  } else if (file.stallAfter) {
    reply.delivery = SimHttpReply::Delivery::Stall;
    reply.sentBytes = *file.stallAfter;
  }
  return reply;
}

}  // namespace sim
