/*
 * Keeps enciphered report messages as files in the log folder, a queue between the threads that
 * report errors and the one that uploads them. WriteLogRecord enciphers a text into a new file
 * whose name starts with the time; ReadFirstLogRecord returns the first text in name order that
 * can be deciphered, with its path. Deleting a record after use is left to the caller.
 */
#include "city/DiagnosticRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "city/CityLibrary.h"
#include "city/FrontEndFrame.h"
#include "platform/fs/AppFolder.h"
#include "platform/time/Clock.h"
#include "terminal/CommonFunc.h"
#include "terminal/RecordCipher.h"

namespace fs = std::filesystem;

namespace {

// Atomic because any thread may write a record; the number keeps apart files stamped with the same
// second.
std::atomic<int> g_nLogCounter{0};

fs::path LogFolder() {
  const std::string dir = GetAppDir();
  return dir.empty() ? fs::path() : fs::path(dir) / "log";
}

bool IsDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// GetDateTime, or the local clock when the working date would not make a
// plain file name.
std::string FileStamp() {
  std::string stamp = GetDateTime();
  // The stamp becomes part of a path, so it must be 14 digits starting with a real date; the time
  // digits are not range-checked.
  if (stamp.size() == 14 && IsDigits(stamp) && IsCalendarDate(stamp.substr(0, 8))) return stamp;
  const std::tm now = platform::CurrentClock().LocalTime();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

void SetAside(const fs::path& file) {
  std::error_code ec;
  fs::rename(file, fs::path(file.string() + ".bad"), ec);
  if (ec) fs::remove(file, ec);
}

}  // namespace

void ResetLogCounter() { g_nLogCounter = 0; }

void WriteLogRecord(const std::string& text) {
  const fs::path folder = LogFolder();
  if (folder.empty()) return;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directory(folder, ec);
    ::chmod(folder.c_str(), 0700);
  }
  char counter[16];
  // The seventh record, stamped 20240305101530, becomes 202403051015300007.log.
  std::snprintf(counter, sizeof counter, "%04d", ++g_nLogCounter);
  std::string cipher;
  try {
    cipher = EncryptRecord(text);
  } catch (const std::exception&) {
    return;
  }
  platform::WriteFileAtomically(folder / (FileStamp() + counter + ".log"), cipher, 0600);
}

std::string ReadFirstLogRecord(std::string& path) {
  path.clear();
  const fs::path folder = LogFolder();
  if (folder.empty()) return {};
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    // A file set aside ends in ".log.bad", whose extension is ".bad", so it isn't picked up again.
    if (file.extension() == ".log" && file.filename().string().front() != '.' && it->is_regular_file(ec))
      files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string bytes;
    // A file that cannot be read is passed over but keeps its name, so a later call tries it
    // again.
    if (!platform::ReadWholeFile(file, bytes)) continue;
    std::string text;
    try {
      if (!bytes.empty()) text = DecryptRecord(bytes);
    } catch (const std::exception&) {
      text.clear();
    }
    if (text.empty()) {
      SetAside(file);
      continue;
    }
    path = file.string();
    return text;
  }
  return {};
}
