/*
 * Interprets a page script line by line against a PageHost. RunPageScript trims and counts the
 * lines and hands each statement to Runner, which picks the action by its first word. A call or
 * get stores its result and value in the runner, and the expect statements compare against those
 * two. The first statement with a nonzero code ends the run, and the host is released afterwards
 * whatever that code was.
 */
#include "PageScript.h"

#include <charconv>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PageHost.h"

namespace pagehost {
namespace {

using namespace platform::com;

// kDone also means "go on": the loop in RunPageScript stops at any other value.
enum ExitCode { kDone = 0, kExpectationFailed = 1, kMalformed = 2, kNotCreated = 3 };

// Gives -1 for a character that is no hex digit; test for it before shifting the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One argument or expected value at the start of `text`; consumed.
std::optional<Variant> ReadValue(std::string_view& text) {
  // `text` must not be empty, as front() has no check; ReadValues sees to that.
  if (text.front() == '"') {
    std::string value;
    std::size_t i = 1;
    while (i < text.size() && text[i] != '"') {
      char c = text[i++];
      if (c == '\\') {
        if (i >= text.size()) return std::nullopt;
        c = text[i++];
        if (c == 'x') {
          // Exactly two digits are taken, and the length is tested before either is read.
          if (i + 2 > text.size() || HexValue(text[i]) < 0 || HexValue(text[i + 1]) < 0) return std::nullopt;
          // For \x4A this is 4 << 4 | 10 = 74, the letter J.
          c = static_cast<char>(HexValue(text[i]) << 4 | HexValue(text[i + 1]));
          i += 2;
        } else if (c != '"' && c != '\\') {
          return std::nullopt;
        }
      }
      value += c;
    }
    // Reaching the end here means the closing quote is missing.
    if (i >= text.size()) return std::nullopt;
    text.remove_prefix(i + 1);
    return Variant(value);
  }
  const auto end = std::min(text.find(' '), text.size());
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  if (word == "empty") return Variant();
  std::int32_t number = 0;
  const auto [last, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  // The whole word must be a number that fits 32 bits: 12x stops early and 2147483648 is out of
  // range, so both are malformed.
  if (error != std::errc() || last != word.data() + word.size()) return std::nullopt;
  return Variant(number);
}

std::optional<std::vector<Variant>> ReadValues(std::string_view text) {
  std::vector<Variant> values;
  for (;;) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // No values at all is a valid, empty list; callers check the count they need.
    if (text.empty()) return values;
    auto value = ReadValue(text);
    // A value must be followed by a space or the end, so "a"5 is malformed, not two values.
    if (!value || (!text.empty() && text.front() != ' ')) return std::nullopt;
    values.push_back(std::move(*value));
  }
}

std::optional<HRESULT> ReadResult(std::string_view text) {
  // Text of another length, such as 0x1, is looked up as a name instead.
  if (text.starts_with("0x") && text.size() == 10) {
    // Read as unsigned because failure codes have the top bit set: 0x80004005 would overflow a
    // signed 32-bit number.
    std::uint32_t bits = 0;
    const auto [last, error] = std::from_chars(text.data() + 2, text.data() + text.size(), bits, 16);
    if (error == std::errc() && last == text.data() + text.size()) return static_cast<HRESULT>(bits);
    return std::nullopt;
  }
  return HResultFromName(text);
}

std::string ShowResult(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  const char* name = HResultName(hr);
  return std::string(name != nullptr ? name : "HRESULT") + " (" + code + ")";
}

// Writes a value in the syntax ReadValue accepts, so printed output can be pasted into an expect
// statement; a tab in a text becomes \x09.
std::string ShowValue(const Variant& value) {
  switch (value.Type()) {
    case VarType::Int32:
      return std::to_string(value.Int());
    case VarType::Bstr: {
      std::string shown = "\"";
      for (const char c : value.Text()) {
        if (c == '"' || c == '\\') {
          shown += '\\';
          shown += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
          shown += escaped;
        } else {
          shown += c;
        }
      }
      return shown + '"';
    }
    case VarType::Empty:
      break;
  }
  return "empty";
}

// Holds references to the stream and the host, so both must outlive it.
class Runner {
 public:
  Runner(std::ostream& out, PageHost& host) : out_(out), host_(host) {}

  int Statement(std::size_t number, std::string_view line) {
    const auto space = std::min(line.find(' '), line.size());
    const std::string_view verb = line.substr(0, space);
    std::string_view rest = line.substr(space);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (verb == "create") return Create(rest);
    if (verb == "call" || verb == "get")
      return Call(number, verb == "call" ? DISPATCH_METHOD : DISPATCH_PROPERTYGET, rest);
    if (verb == "expect") return Expect(number, rest);
    if (verb == "expect-hr") return ExpectResult(number, rest);
    // Text after release makes the statement malformed.
    if (verb == "release" && rest.empty()) {
      Release();
      return kDone;
    }
    return Malformed(number);
  }

  // Silent when no module is loaded, so the release at the end of a script adds nothing after one
  // that unloaded. If the module stayed loaded, it is asked again and a second line is printed.
  void Release() {
    if (!host_.ModuleLoaded()) return;
    const HRESULT hr = host_.Close();
    out_ << "release: " << (hr == S_OK ? "module unloaded" : "module kept loaded, DllCanUnloadNow " + ShowResult(hr))
         << '\n';
  }

 private:
  int Malformed(std::size_t number) {
    out_ << "line " << number << ": malformed statement\n";
    return kMalformed;
  }

  // Leaves lastResult_ and lastValue_ alone: a later expect still sees the last call or get.
  int Create(std::string_view progId) {
    const HRESULT hr = host_.Create(progId);
    if (Failed(hr)) {
      out_ << "create " << progId << ": " << ShowResult(hr) << ": " << host_.Error() << '\n';
      return kNotCreated;
    }
    out_ << "create " << progId << ": ready\n";
    return kDone;
  }

  int Call(std::size_t number, std::uint16_t flags, std::string_view rest) {
    const auto space = std::min(rest.find(' '), rest.size());
    const std::string_view name = rest.substr(0, space);
    auto args = ReadValues(rest.substr(space));
    // A property is read without arguments, so get Name 1 is malformed.
    if (name.empty() || !args || (flags == DISPATCH_PROPERTYGET && !args->empty())) return Malformed(number);
    lastResult_ = host_.Call(name, flags, *args, lastValue_);
    out_ << name << " -> " << ShowResult(lastResult_) << ' ' << ShowValue(lastValue_) << '\n';
    // A failing call does not end the script; an expect-hr after it decides whether that result
    // was wanted.
    return kDone;
  }

  int Expect(std::size_t number, std::string_view rest) {
    auto values = ReadValues(rest);
    // Exactly one value is compared; none or several is a malformed statement, not a failed
    // expectation.
    if (!values || values->size() != 1) return Malformed(number);
    if (values->front() == lastValue_) return kDone;
    out_ << "line " << number << ": expected " << ShowValue(values->front()) << ", got " << ShowValue(lastValue_)
         << '\n';
    return kExpectationFailed;
  }

  int ExpectResult(std::size_t number, std::string_view rest) {
    const auto expected = ReadResult(rest);
    if (!expected) return Malformed(number);
    if (*expected == lastResult_) return kDone;
    out_ << "line " << number << ": expected " << ShowResult(*expected) << ", got " << ShowResult(lastResult_) << '\n';
    return kExpectationFailed;
  }

  std::ostream& out_;
  PageHost& host_;
  // Before the first call or get, expect-hr S_OK and expect empty both hold.
  HRESULT lastResult_ = S_OK;
  Variant lastValue_;
};

}  // namespace

int RunPageScript(std::istream& script, std::ostream& out, PageHost& host) {
  Runner runner(out, host);
  std::string line;
  std::size_t number = 0;
  int code = kDone;
  // The code is tested before reading, so no line is consumed after a failure.
  while (code == kDone && std::getline(script, line)) {
    // Blank and comment lines count too, so the numbers in messages match the file.
    ++number;
    // The carriage return is trimmed as well, which lets scripts with CRLF line ends run.
    std::string_view statement(line);
    while (!statement.empty() && (statement.back() == ' ' || statement.back() == '\r')) statement.remove_suffix(1);
    while (!statement.empty() && statement.front() == ' ') statement.remove_prefix(1);
    if (statement.empty() || statement.front() == '#') continue;
    code = runner.Statement(number, statement);
  }
  runner.Release();
  return code;
}

}  // namespace pagehost
