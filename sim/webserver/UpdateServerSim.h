#pragma once
// The simulated update server: "updatei.xml" and the two compressed files
// under "/driver/client/" on a WebServerSim at 127.0.0.1, each in one of the
// shapes a real server, a broken one or a hostile one could give. Every
// request is logged, so a test can say what was and was not fetched.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/webserver/WebServerSim.h"

namespace sim {

// What the server offers for one of the two files: its version text and the
// bytes of the file once unpacked.
struct UpdateOffer {
  std::string version;
  std::string program;
};

enum class ManifestShape {
  Plain,        // two top-level elements, `new` only
  WithDigests,  // `new`, `sha256` and `size` of the file as served
  Wrapped,      // both inside a common root
  NoCoreNew,    // `core` without `new`
  Empty,        // an empty body
  NotXml,       // text that does not parse
  Oversized,    // a valid manifest padded past 4096 bytes
  NotFound,     // 404 with an XML-looking body
  Stalled,      // half the manifest, then nothing
};

enum class FileShape {
  Good,              // gzip of the offered program
  MultiMember,       // the program split over two gzip members
  HtmlOk,            // an HTML page with 200
  Html404,           // an HTML page with 404
  ServerError,       // 500
  Truncated,         // the gzip stream cut in the middle
  BadCrc,            // a wrong check value in the trailer
  EmptyBody,         // 200 with nothing
  ResetMidBody,      // the connection closed half-way
  Stall,             // half the body, then nothing
  RedirectSame,      // 302 to another path on this server, which serves it
  RedirectOther,     // 302 to an https address
  DigestMismatch,    // good gzip of other bytes than the manifest's digest says
  NotElf,            // good gzip of a text
  LongerThanDeclared,   // the good file, its true digest, a size one byte short
  ShorterThanDeclared,  // the good file, its true digest, a size one byte over
};

// What the manifest says of a file as served (UpdateServerSim.cpp).
struct Described;

class UpdateServerSim {
 public:
  // Serves a manifest offering nothing until Offer is called. Throws
  // std::runtime_error when it cannot listen.
  UpdateServerSim();

  std::uint16_t Port() const { return site_.Port(); }
  // "http://127.0.0.1:<port>/driver/client/".
  std::string BaseAddress() const;

  void Offer(UpdateOffer main, UpdateOffer core);
  void SetManifestShape(ManifestShape shape);
  // `name` is the file's name beside the client ("TarvoClient", "libHTTP.so").
  void SetFileShape(const std::string& name, FileShape shape);

  // The body "updatei.xml" is served with now.
  std::string ManifestBody() const;
  // The GET requests of each path under the base address so far, in order
  // ("updatei.xml", "TarvoClient.gz", ...).
  std::vector<std::string> Fetched() const;
  std::vector<SimHttpRequest> Requests() const { return site_.Requests(); }

 private:
  void Rebuild();
  // The file served for `name`, and what the manifest says of it.
  WebFile FileFor(const std::string& name, const UpdateOffer& offer, FileShape shape, Described& described) const;

  mutable std::mutex mutex_;
  UpdateOffer main_;
  UpdateOffer core_;
  ManifestShape manifestShape_ = ManifestShape::WithDigests;
  std::map<std::string, FileShape> fileShapes_;
  std::string manifestBody_;
  WebServerSim site_;
};

// Test equipment shared with the tests: gzip (one member) of `data`, and the
// lower-case hex SHA-256 of `data`.
std::string GzipBytes(std::string_view data);
std::string Sha256Hex(std::string_view data);

}  // namespace sim
