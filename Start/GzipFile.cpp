/*
 * Unpacks a gzip file block by block and reports true only when the whole stream was decoded,
 * written, synced and closed. Once the output is open, any failure ends in removing it, so that no
 * partial file passes for a whole one; a failure before that leaves an existing destination as it
 * was.
 */
#include "GzipFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr unsigned kBlockBytes = 16384;

bool HasGzipMagic(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rbe");
  if (in == nullptr) return false;
  unsigned char magic[2] = {};
  const bool ok = std::fread(magic, 1, 2, in) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  std::fclose(in);
  return ok;
}

// write may take fewer bytes than asked: if 10000 of 16384 go out, the next round sends the
// remaining 6384.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool UnGzipFile(const std::filesystem::path& destination, const std::filesystem::path& source) {
  // zlib would pass anything that is not gzip through unchanged.
  if (!HasGzipMagic(source)) return false;
  gzFile in = gzopen(source.c_str(), "rb");
  if (in == nullptr) return false;
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    gzclose_r(in);
    return false;
  }
  bool ok = gzdirect(in) == 0;
  char block[kBlockBytes];
  while (ok) {
    const int got = gzread(in, block, kBlockBytes);
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = WriteAll(out, block, static_cast<std::size_t>(got));
  }
  // A cut stream reads as a clean end; only the reader's state tells.
  int state = Z_OK;
  gzerror(in, &state);
  ok = ok && state == Z_OK;
  // The close call stands left of && so that it runs even after an earlier failure; the same goes
  // for close(out) below.
  ok = gzclose_r(in) == Z_OK && ok;
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(destination, ec);
  }
  return ok;
}
