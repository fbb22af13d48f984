#pragma once
// What a program logs to its standard error, kept from the terminal for a
// test to read, and the time a piece of work takes.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Everything the process writes to its standard error while it lives (or
// until Text), kept from the terminal.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture: what was written.
  std::string Text();
  // Ends the capture: its lines, without their line feeds.
  std::vector<std::string> Lines();

 private:
  int saved_ = -1;
  int file_ = -1;
  std::string text_;
};

// The time `work` takes.
std::chrono::milliseconds Timed(const std::function<void()>& work);

}  // namespace testing_support
