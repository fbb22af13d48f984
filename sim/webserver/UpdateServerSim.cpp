/*
 * Turns two offered programs into gzip files and a manifest describing them, and places all of it
 * on a WebServerSim. The setters store their change under mutex_ and then call Rebuild, which
 * makes everything again from the stored state. Within Rebuild the files come first, because
 * FileFor also decides which digest and size the manifest declares. Rebuild takes mutex_ itself
 * and the mutex is not recursive, so a setter has to leave its locked scope before calling it.
 */
#include "sim/webserver/UpdateServerSim.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <zlib.h>

#include <stdexcept>

namespace sim {

// The digest of `digestOf` and `size`.
struct Described {
  // The bytes to hash, not a digest; Entry hashes them when it writes the manifest.
  std::string digestOf;
  std::size_t size = 0;
};

namespace {

constexpr const char* kFolder = "/driver/client/";
constexpr const char* kManifest = "updatei.xml";
constexpr const char* kMainName = "TarvoClient";
constexpr const char* kCoreName = "libHTTP.so";
constexpr const char* kErrorPage = "<html><head><title>Not here</title></head><body><h1>Sorry</h1></body></html>";

// A null `described` leaves out the digest and size. The version is inserted unescaped, so it must
// be valid as XML text.
std::string Entry(const char* element, const UpdateOffer& offer, const Described* described) {
  std::string xml = std::string("<") + element + "><new>" + offer.version + "</new>";
  if (described != nullptr) {
    xml += "<sha256>" + Sha256Hex(described->digestOf) + "</sha256><size>" + std::to_string(described->size) +
           "</size>";
  }
  return xml + "</" + element + ">\n";
}

}  // namespace

std::string GzipBytes(std::string_view data) {
  z_stream stream{};
  // Window bits 15 plus 16 make zlib write a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // Room for the worst case, so that a single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  // The stream is trimmed and released before `rc` is tested, so a failure does not leak zlib's
  // state.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string Sha256Hex(std::string_view data) {
  std::string hex;
  CryptoPP::SHA256 sha;
  // The `true` pumps all the data through inside the constructor, so `hex` is complete when this
  // statement ends. The outer filters own the inner ones, but `sha` is only referenced and must
  // outlive the chain. The `false` selects lower-case digits.
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(data.data()), data.size(), true,
                         new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

UpdateServerSim::UpdateServerSim() { Rebuild(); }

std::string UpdateServerSim::BaseAddress() const {
  return "http://127.0.0.1:" + std::to_string(site_.Port()) + kFolder;
}

void UpdateServerSim::Offer(UpdateOffer main, UpdateOffer core) {
  {
    std::lock_guard lock(mutex_);
    main_ = std::move(main);
    core_ = std::move(core);
  }
  Rebuild();
}

void UpdateServerSim::SetManifestShape(ManifestShape shape) {
  {
    std::lock_guard lock(mutex_);
    manifestShape_ = shape;
  }
  Rebuild();
}

// The name carries no ".gz". A name other than the two Rebuild looks up is stored but has no
// effect.
void UpdateServerSim::SetFileShape(const std::string& name, FileShape shape) {
  {
    std::lock_guard lock(mutex_);
    fileShapes_[name] = shape;
  }
  Rebuild();
}

std::string UpdateServerSim::ManifestBody() const {
  std::lock_guard lock(mutex_);
  return manifestBody_;
}

std::vector<std::string> UpdateServerSim::Fetched() const {
  std::vector<std::string> names;
  const std::string folder = kFolder;
  for (const SimHttpRequest& request : site_.Requests()) {
    const std::string path = request.Path();
    // Comparing from position 0 makes this a prefix test: "/driver/client/updatei.xml" yields
    // "updatei.xml". A followed RedirectSame shows up as "moved/TarvoClient.gz".
    if (request.method == "GET" && path.rfind(folder, 0) == 0) names.push_back(path.substr(folder.size()));
  }
  return names;
}

// Shapes that break out of the switch are described by the body they end up with, so even a
// damaged body matches its digest and the fault must be noticed elsewhere. The shapes that make
// the manifest disagree with the body fill `described` themselves and return early.
WebFile UpdateServerSim::FileFor(const std::string& name, const UpdateOffer& offer, FileShape shape,
                                 Described& described) const {
  const std::string gz = GzipBytes(offer.program);
  WebFile file{gz};
  switch (shape) {
    case FileShape::Good:
    case FileShape::RedirectSame:
      break;
    case FileShape::MultiMember: {
      // Concatenated gzip members unpack to the joined data. A 5-byte program is split into 2 and
      // 3 bytes.
      const std::size_t half = offer.program.size() / 2;
      file.body = GzipBytes(std::string_view(offer.program).substr(0, half)) +
                  GzipBytes(std::string_view(offer.program).substr(half));
      break;
    }
    case FileShape::HtmlOk:
      file = WebFile{kErrorPage};
      file.contentType = "text/html";
      break;
    case FileShape::Html404:
      file = WebFile{kErrorPage};
      file.contentType = "text/html";
      file.status = 404;
      break;
    case FileShape::ServerError:
      file = WebFile{kErrorPage};
      file.contentType = "text/html";
      file.status = 500;
      break;
    case FileShape::Truncated:
      file.body = gz.substr(0, gz.size() / 2);
      break;
    // In a 100-byte file this inverts bytes 92 to 95 and leaves the length in 96 to 99 intact.
    // Inverting guarantees that the value differs.
    case FileShape::BadCrc:
      // The trailer: CRC-32, then the length, 4 bytes each.
      for (std::size_t i = gz.size() - 8; i < gz.size() - 4; ++i) file.body[i] = static_cast<char>(~file.body[i]);
      break;
    case FileShape::EmptyBody:
      file.body.clear();
      break;
    case FileShape::ResetMidBody:
      // The body stays whole, so the digest and announced length are those of the full file; only
      // the delivery stops half-way.
      file.cutAfter = gz.size() / 2;
      break;
    case FileShape::Stall:
      file.stallAfter = gz.size() / 2;
      break;
    case FileShape::RedirectOther:
      // The port is the one the site serves plain http on, so no TLS server answers at this
      // address.
      file.redirectTo = "https://127.0.0.1:" + std::to_string(site_.Port()) + kFolder + name + ".gz";
      break;
    case FileShape::DigestMismatch:
      file.body = GzipBytes(offer.program + "tampered");
      // Digest and size are those of the good file, while the body unpacks to the program with
      // extra text.
      described = {gz, gz.size()};
      return file;
    case FileShape::LongerThanDeclared:
    case FileShape::ShorterThanDeclared:
      // The good file with its true digest; only the size is not its own.
      described = {gz, shape == FileShape::LongerThanDeclared ? gz.size() - 1 : gz.size() + 1};
      return file;
    case FileShape::NotElf:
      file.body = GzipBytes("this is not a program\n");
      break;
  }
  described = {file.body, file.body.size()};
  // Set after the description: the redirect hides this body, but the copy under "moved/" has the
  // same bytes, so the digest holds for what the client finally receives.
  if (shape == FileShape::RedirectSame) file.redirectTo = std::string(kFolder) + "moved/" + name + ".gz";
  return file;
}

void UpdateServerSim::Rebuild() {
  std::lock_guard lock(mutex_);
  // Index 0 is main and index 1 is core in all three arrays.
  Described described[2];
  const UpdateOffer* offers[2] = {&main_, &core_};
  const char* names[2] = {kMainName, kCoreName};
  for (int i = 0; i < 2; ++i) {
    const auto shape = fileShapes_.count(names[i]) ? fileShapes_.at(names[i]) : FileShape::Good;
    WebFile file = FileFor(names[i], *offers[i], shape, described[i]);
    // The good copy is placed for both files whatever their shape, so a redirect has a target.
    site_.AddFile(std::string(kFolder) + "moved/" + names[i] + ".gz", WebFile{GzipBytes(offers[i]->program)});
    site_.AddFile(std::string(kFolder) + names[i] + ".gz", std::move(file));
  }

  const bool withDigests = manifestShape_ == ManifestShape::WithDigests || manifestShape_ == ManifestShape::Oversized;
  const std::string declaration = "<?xml version=\"1.0\"?>\n";
  const std::string main = Entry("main", main_, withDigests ? &described[0] : nullptr);
  const std::string core = Entry("core", core_, withDigests ? &described[1] : nullptr);
  WebFile manifest{};
  manifest.contentType = "text/xml";
  switch (manifestShape_) {
    case ManifestShape::Plain:
    case ManifestShape::WithDigests:
      manifest.body = declaration + main + core;
      break;
    case ManifestShape::Wrapped:
      manifest.body = declaration + "<update>\n" + main + core + "</update>\n";
      break;
    case ManifestShape::NoCoreNew:
      // Only core lacks `new`; main stays complete, so a reader has to check each element
      // separately.
      manifest.body = declaration + main + "<core><old>" + core_.version + "</old></core>\n";
      break;
    case ManifestShape::Empty:
      break;
    case ManifestShape::NotXml:
      manifest.body = "<main><new>" + main_.version + "</new>\n<core><new>";
      break;
    case ManifestShape::Oversized:
      // The filler alone is 4096 bytes, so the total passes that size however short the versions
      // are.
      manifest.body = declaration + main + core + "<!--" + std::string(4096, 'x') + "-->\n";
      break;
    case ManifestShape::NotFound:
      manifest.body = declaration + main + core;
      manifest.status = 404;
      break;
    case ManifestShape::Stalled:
      manifest.body = declaration + main + core;
      manifest.stallAfter = manifest.body.size() / 2;
      break;
  }
  // Copied before the next statement moves the manifest away.
  manifestBody_ = manifest.body;
  site_.AddFile(std::string(kFolder) + kManifest, std::move(manifest));
}

}  // namespace sim
