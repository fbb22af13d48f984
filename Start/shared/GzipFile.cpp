#include "Start/shared/GzipFile.h"

#include <zlib.h>

#include <cstdio>

#include "platform/fs/ReplacingFile.h"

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

}  // namespace

bool UnGzipFile(const std::filesystem::path& destination, const std::filesystem::path& source) {
  // zlib would pass anything that is not gzip through unchanged.
  if (!HasGzipMagic(source)) return false;
  gzFile in = gzopen(source.c_str(), "rbe");
  if (in == nullptr) return false;
  // Written beside the destination and put in its place only when whole.
  platform::ReplacingFile out(destination, 0600);
  bool ok = out.Open() && gzdirect(in) == 0;
  char block[kBlockBytes];
  while (ok) {
    const int got = gzread(in, block, kBlockBytes);
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = out.Write(std::string_view(block, static_cast<std::size_t>(got)));
  }
  // A cut stream reads as a clean end; only the reader's state tells.
  int state = Z_OK;
  gzerror(in, &state);
  ok = ok && state == Z_OK;
  ok = gzclose_r(in) == Z_OK && ok;
  return ok && out.Commit();
}
