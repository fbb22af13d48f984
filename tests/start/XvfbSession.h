#pragma once
// A display of the test's own (Xvfb on a display number it picks) and what a
// person does with the windows of a program on it: find them, read them (the
// screen read by OCR, tesseract with its simplified Chinese data), click.
// Nothing of the user's desktop is touched.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace start_test {

// A piece of text read off a window, with its box in the window's pixels.
struct ScreenText {
  std::string text;  // UTF-8, without blanks
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class XvfbSession {
 public:
  // Starts Xvfb; Error() says why when it did not come up.
  XvfbSession();
  // Stops it.
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  // Empty when the display is up; else what is missing.
  const std::string& Error() const { return error_; }
  // What a program needs in its environment to show its windows here:
  // "DISPLAY=:N" and Qt's X11 platform.
  std::vector<std::string> Environment() const;

  // The first visible window of process `pid` (its id as xdotool gives it),
  // waiting up to `bound` for one; nullopt when none came.
  std::optional<std::string> WaitForWindow(pid_t pid, std::chrono::milliseconds bound) const;
  // The window's title as a window manager would show it (UTF-8).
  std::string WindowName(const std::string& window) const;
  // True when both parts of the window's class (WM_CLASS, by which a window
  // manager groups and names a program's windows) are `name`.
  bool HasClass(const std::string& window, const std::string& name) const;
  // The lines of text in the window as OCR reads them from a grab of it.
  std::vector<ScreenText> ReadLines(const std::string& window) const;
  // Where `text` (UTF-8, without blanks) stands in the window, read as
  // ReadLines reads it, reading again (a window may be mapped before it is
  // painted) for up to `bound`; nullopt when it did not show.
  std::optional<ScreenText> WaitForText(const std::string& window, const std::string& text,
                                        std::chrono::milliseconds bound) const;
  // Moves the pointer to (x, y) of the window and clicks the left button.
  bool Click(const std::string& window, int x, int y) const;

 private:
  std::vector<std::string> ToolEnvironment() const;
  // The words read in the window, line by line.
  std::vector<std::vector<ScreenText>> ReadWords(const std::string& window) const;

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  std::string scratch_;
};

}  // namespace start_test
