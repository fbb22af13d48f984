/*
 * Points descriptor 2 at an in-memory file and keeps a duplicate of the old target, so writes that
 * bypass stdio are caught as well. Text puts the old target back, reads the file once and keeps
 * the result for later calls; Lines and the destructor go through it.
 */
#include "support/StderrCapture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace testing_support {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  file_ = ::memfd_create("stderr", MFD_CLOEXEC);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (file_ >= 0 && saved_ >= 0) ::dup2(file_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() { Text(); }

std::string StderrCapture::Text() {
  if (saved_ < 0) return text_;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
  if (file_ >= 0) {
    char buffer[4096];
    // pread takes its own offset from 0: the position shared with the writes stands behind the
    // last one.
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text_.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    ::close(file_);
    file_ = -1;
  }
  return text_;
}

std::vector<std::string> StderrCapture::Lines() {
  std::vector<std::string> lines;
  std::istringstream in(Text());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::chrono::milliseconds Timed(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace testing_support
