/*
 * Converts the count to and from a small XML document; reading turns each failure into 0, so a
 * damaged file looks like a missing one, while writing reports failure to the caller.
 */
#include "RetryFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/fs/AppFolder.h"

int ReadRetryFile(const std::filesystem::path& file) {
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return 0;
  const pugi::xml_node retry = doc.child("retry");
  if (!retry) return 0;
  // The leading decimal value, kept within what the file can hold.
  const long value = std::strtol(retry.text().get(), nullptr, 10);
  // "7x" gives 7, "-3" gives 0, "250" gives 99 and text without digits gives 0.
  return static_cast<int>(std::clamp(value, 0L, static_cast<long>(kMaxRetry)));
}

std::string RetryFileBytes(int count) {
  pugi::xml_document doc;
  doc.append_child("retry").text().set(std::clamp(count, 0, kMaxRetry));
  std::ostringstream out;
  doc.save(out);
  return out.str();
}

bool WriteRetryFile(const std::filesystem::path& file, int count) {
  return platform::WriteFileAtomically(file, RetryFileBytes(count));
}
