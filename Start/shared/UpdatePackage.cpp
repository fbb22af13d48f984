/*
 * Turns a manifest entry into typed expectations and holds a downloaded gzip file against them.
 * ExpectationOf refuses malformed sizes and digests up front, so CheckUpdatePackage compares
 * parsed values only. The checks run from cheap to costly: file size, digest of the compressed
 * bytes, unpacking, then the version note of the unpacked file. A size or digest the manifest
 * leaves out is not checked.
 */
#include "Start/shared/UpdatePackage.h"

#include <array>
#include <cctype>
#include <charconv>

#include "Start/shared/GzipFile.h"
#include "Start/shared/Sha256File.h"
#include "platform/version/VersionNote.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be reached: "123456"
  // passes, "12x" stops at the x and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> ParseDigest(std::string text) {
  if (text.size() != 64) return std::nullopt;
  for (char& c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Sha256File writes lower-case hex and the digests are compared as text, so upper-case digits
    // are folded here.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// The four parts of a version text, each a 16-bit decimal number.
std::optional<std::array<unsigned, 4>> VersionParts(const std::string& text) {
  std::array<unsigned, 4> parts{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, parts[i]);
    // 65535 is the largest part taken: "1.0.0.65536" yields no parts, and SameVersion then falls
    // back to comparing text.
    if (error != std::errc() || next == at || parts[i] > 0xFFFF) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<PackageExpectation> ExpectationOf(const ManifestEntry* entry) {
  PackageExpectation expected;
  if (entry == nullptr) return expected;
  expected.version = entry->version;
  if (entry->size) {
    expected.size = ParseSize(*entry->size);
    // A size that is present but unreadable must fail; left as nullopt it would switch the size
    // check off.
    if (!expected.size) return std::nullopt;
  }
  if (entry->sha256) {
    expected.sha256 = ParseDigest(*entry->sha256);
    if (!expected.sha256) return std::nullopt;
  }
  return expected;
}

bool TransportProvesOrigin(const std::string& baseAddress) { return baseAddress.rfind("https://", 0) == 0; }

bool SameVersion(const std::string& a, const std::string& b) {
  const auto left = VersionParts(a);
  const auto right = VersionParts(b);
  if (left && right) return *left == *right;
  return a == b;
}

PackageVerdict CheckUpdatePackage(const fs::path& gz, const fs::path& unpacked, const PackageExpectation& expected,
                                  std::string* version) {
  std::error_code ec;
  if (expected.size) {
    const std::uintmax_t size = fs::file_size(gz, ec);
    if (ec || size != *expected.size) return PackageVerdict::WrongSize;
  }
  // A nullopt from Sha256File never equals a digest, so an unreadable file ends as WrongDigest
  // too.
  if (expected.sha256 && Sha256File(gz) != *expected.sha256) return PackageVerdict::WrongDigest;
  if (!UnGzipFile(unpacked, gz)) return PackageVerdict::DamagedGzip;
  const std::string found = platform::FileVersionText(unpacked);
  PackageVerdict verdict = PackageVerdict::Accepted;
  if (found.empty()) {
    verdict = PackageVerdict::NotAProgram;
  } else if (!expected.version.empty() && !SameVersion(found, expected.version)) {
    verdict = PackageVerdict::WrongVersion;
  }
  if (verdict != PackageVerdict::Accepted) {
    fs::remove(unpacked, ec);
  } else if (version != nullptr) {
    *version = found;
  }
  return verdict;
}
