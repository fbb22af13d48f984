/*
 * Runs a private X display and works the windows on it through command-line tools started as child
 * processes. The constructor checks for the tools, makes a scratch folder, starts Xvfb and waits
 * for its display number; a failure on the way leaves a text in error_, which a caller must check
 * before using the rest. Reading a window means grabbing it, enlarging the picture and passing it
 * to tesseract, and both ways of reading text build on that one step. The grabs always use the
 * same two file names in the scratch folder, so two reads through one session must not overlap.
 */
#include "XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "ChildProcess.h"

// POSIX leaves this declaration to the program. Xvfb is started with the test's own environment.
extern char** environ;

namespace start_test {
namespace {

using namespace std::chrono_literals;

// The grab is enlarged before it is read: OCR misses the small text of a
// button at its own size.
constexpr int kReadScale = 3;

// A program that is not found keeps its bare name, so the failure shows when it is run. The
// constructor has by then reported the missing ones.
std::string Tool(const std::string& name) { return FindProgram(name).value_or(name); }

// Empty lines are dropped, so a tool that printed nothing gives an empty list, which the callers
// read as no result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Empty columns are kept, so the indexes stay fixed: a, tab, tab, b gives three columns with an
// empty one in the middle.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
    columns.push_back(line.substr(at, tab - at));
  }
  columns.push_back(line.substr(at));
  return columns;
}

// Removing single bytes does not damage UTF-8, where a space or tab byte is never part of a longer
// character.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
  return text;
}

// The box that encloses both, with the texts joined in the order given. Left 10, width 20 and left
// 40, width 15 give left 10 and width 45, as the right edge is 55.
ScreenText Union(const ScreenText& a, const ScreenText& b) {
  const int left = std::min(a.left, b.left);
  const int top = std::min(a.top, b.top);
  const int right = std::max(a.left + a.width, b.left + b.width);
  const int bottom = std::max(a.top + a.height, b.top + b.height);
  return {a.text + b.text, left, top, right - left, bottom - top};
}

}  // namespace

XvfbSession::XvfbSession() {
  for (const char* tool : {"Xvfb", "xdotool", "import", "convert", "tesseract"}) {
    // Adds to the message instead of returning, so one run names all the missing tools.
    if (!FindProgram(tool)) error_ += std::string(tool) + " is missing; ";
  }
  if (error_.empty()) {
    const auto langs = Lines(RunChild({Tool("tesseract"), "--list-langs"}).out);
    if (std::find(langs.begin(), langs.end(), "chi_sim") == langs.end()) error_ += "tesseract has no chi_sim data; ";
  }
  if (!error_.empty()) {
    error_ += "scripts/setup installs what the screen tests need";
    return;
  }
  // mkdtemp writes the name it chose over the X characters, so this must be a writable array.
  char scratch[] = "/tmp/tarvo-xvfb-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) {
    error_ = "no scratch folder for the grabs";
    return;
  }
  scratch_ = scratch;

  // Xvfb writes the display number it took to the descriptor it is given.
  int ready[2];
  // Close-on-exec keeps the pipe's own descriptors out of child processes; Xvfb gets the writing
  // end as descriptor 3.
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    error_ = "pipe2 failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  // These come after the copy to 3: the actions run in order, and a pipe end numbered 0 to 2 would
  // otherwise be replaced before it was copied.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  }
  const std::string program = Tool("Xvfb");
  std::vector<std::string> argv = {program, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
  // The pointers lead into the strings of argv, which must stay unchanged until the spawn. The
  // list has to end with a null pointer.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  if (rc != 0) {
    // After a failed spawn the value of pid_ is unspecified, and the destructor must not signal
    // whatever it happens to hold.
    pid_ = -1;
    ::close(ready[0]);
    error_ = "Xvfb cannot be started";
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The number may arrive in pieces, and only the newline shows that it is complete: a lone 9
  // could be the start of 99.
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{ready[0], POLLIN, 0};
    if (left.count() <= 0 || (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)) break;
    char buffer[16];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    // The writing end in this process is closed, so end of file means Xvfb has let go of its own,
    // most likely by exiting, and no number will follow.
    if (n == 0) break;
    if (n > 0) number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    // pid_ stays set, so the destructor still stops the process that never answered.
    error_ = "Xvfb did not say which display it took within 30 s";
    return;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbSession::~XvfbSession() {
  // The check matters beyond tidiness: kill with -1 would signal every process the user may
  // signal. Xvfb gets 10 s to end by itself, then is killed, and either way it is waited for so
  // that no zombie stays behind.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(10000);
    }
  }
  std::error_code ec;
  // The error code overload is used because an exception must not leave a destructor.
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
}

std::vector<std::string> XvfbSession::Environment() const {
  return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"};
}

std::vector<std::string> XvfbSession::ToolEnvironment() const {
  std::vector<std::string> environment = CurrentEnvironment({"DISPLAY", "XAUTHORITY"});
  environment.push_back("DISPLAY=" + display_);
  return environment;
}

std::optional<std::string> XvfbSession::WaitForWindow(pid_t pid, std::chrono::milliseconds bound) const {
  ChildOptions options;
  options.environment = ToolEnvironment();
  // The deadline is checked after a search, so even a bound of zero looks once.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto windows =
        Lines(RunChild({Tool("xdotool"), "search", "--onlyvisible", "--pid", std::to_string(pid)}, options).out);
    if (!windows.empty()) return windows.front();
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(50000);
  }
}

std::string XvfbSession::WindowName(const std::string& window) const {
  ChildOptions options;
  options.environment = ToolEnvironment();
  const auto lines = Lines(RunChild({Tool("xdotool"), "getwindowname", window}, options).out);
  // Only the first non-empty line of the output is kept, and a window that cannot be asked gives
  // an empty name.
  return lines.empty() ? std::string() : lines.front();
}

bool XvfbSession::HasClass(const std::string& window, const std::string& name) const {
  ChildOptions options;
  options.environment = ToolEnvironment();
  // The anchors rule out names that merely contain this one. xdotool reads the pattern as a
  // regular expression, so special characters in `name` act as such.
  const std::string pattern = "^" + name + "$";
  // With --all a window has to match on both class and class name; without it either would do.
  const auto windows =
      Lines(RunChild({Tool("xdotool"), "search", "--all", "--class", "--classname", pattern}, options).out);
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::vector<std::vector<ScreenText>> XvfbSession::ReadWords(const std::string& window) const {
  ChildOptions options;
  options.environment = ToolEnvironment();
  const std::string grab = scratch_ + "/grab.png";
  const std::string large = scratch_ + "/large.png";
  std::error_code ec;
  // Removed first, so that a grab left from an earlier read cannot pass for a new one.
  std::filesystem::remove(grab, ec);
  if (RunChild({Tool("import"), "-window", window, grab}, options).status != 0) return {};
  const std::string scale = std::to_string(kReadScale * 100) + "%";
  if (RunChild({Tool("convert"), grab, "-scale", scale, large}, options).status != 0) return {};
  // tesseract starts an OpenMP thread per core, which on a shared machine
  // slows several reads at once far more than one thread each does.
  std::vector<std::string> oneThread = CurrentEnvironment({"OMP_THREAD_LIMIT"});
  oneThread.push_back("OMP_THREAD_LIMIT=1");
  ChildOptions ocr;
  ocr.environment = std::move(oneThread);
  const ChildResult read = RunChild({Tool("tesseract"), large, "stdout", "-l", "chi_sim", "tsv"}, ocr);
  // Columns: level page block paragraph line word left top width height
  // confidence text; words are level 5.
  std::map<std::tuple<int, int, int>, std::vector<ScreenText>> lines;
  for (const std::string& row : Lines(read.out)) {
    const auto c = Columns(row);
    // The heading row starts with a word and not with 5, so it is skipped here before std::stoi
    // could throw on it.
    if (c.size() < 12 || c[0] != "5") continue;
    const std::string text = WithoutBlanks(c[11]);
    if (text.empty()) continue;
    // Divided by the scale to get back to the window's pixels, rounding down: 301 in the enlarged
    // picture is 100 in the window.
    lines[{std::stoi(c[2]), std::stoi(c[3]), std::stoi(c[4])}].push_back(
        {text, std::stoi(c[6]) / kReadScale, std::stoi(c[7]) / kReadScale, std::stoi(c[8]) / kReadScale,
         std::stoi(c[9]) / kReadScale});
  }
  std::vector<std::vector<ScreenText>> words;
  for (auto& [key, line] : lines) words.push_back(std::move(line));
  return words;
}

std::vector<ScreenText> XvfbSession::ReadLines(const std::string& window) const {
  std::vector<ScreenText> lines;
  for (const auto& words : ReadWords(window)) {
    // front() is valid because ReadWords creates a line only when it has a word to put in it.
    ScreenText line = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) line = Union(line, words[i]);
    lines.push_back(line);
  }
  return lines;
}

std::optional<ScreenText> XvfbSession::WaitForText(const std::string& window, const std::string& text,
                                                   std::chrono::milliseconds bound) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    for (const auto& words : ReadWords(window)) {
      // The words of the line that the text overlaps, by their offsets in
      // the line's text.
      std::string joined;
      for (const auto& word : words) joined += word.text;
      const std::size_t at = joined.find(text);
      if (at == std::string::npos) continue;
      std::optional<ScreenText> found;
      std::size_t offset = 0;
      for (const auto& word : words) {
        const std::size_t end = offset + word.text.size();
        // Offsets count bytes. For the words ab, cd and ef, the text bc starts at 1 and ends at 3,
        // so it takes ab and cd but not ef, and the box covers both words whole. `text` must not
        // be empty, as it would overlap no word and leave `found` without a value.
        if (end > at && offset < at + text.size()) found = found ? Union(*found, word) : word;
        offset = end;
      }
      // The union may hold more than was asked for, such as abcd for bc, so the text is set back
      // while the wider box stays.
      found->text = text;
      return found;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(100000);
  }
}

// The coordinates are relative to the window, as the boxes of ScreenText are. True means that
// xdotool succeeded, not that the program reacted.
bool XvfbSession::Click(const std::string& window, int x, int y) const {
  ChildOptions options;
  options.environment = ToolEnvironment();
  return RunChild({Tool("xdotool"), "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                   "1"},
                  options)
             .status == 0;
}

}  // namespace start_test
