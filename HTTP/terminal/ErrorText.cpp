/*
 * Turns result codes into display texts by searching fixed row tables in order. String codes go
 * through FindText, which may ask an installed callback for the current card-system code to choose
 * between texts. The front-end lookup tries its own table first and then passes the code on by
 * prefix. The callback is the only shared mutable state here, and g_sourceLock guards it.
 */
#include "terminal/ErrorText.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "terminal/ErrorTables.h"

namespace {

constexpr const char* kUndefinedLocalText = "其它未定义错误";
constexpr const char* kUnknownCodeText = "未知错误，错误码";

using CardSystemCodeSource = std::function<std::string()>;

std::mutex g_sourceLock;
std::shared_ptr<const CardSystemCodeSource> g_source;

std::string CurrentCardSystemCode() {
  // This copy keeps the callback alive during the call, even if another thread replaces it
  // meanwhile.
  std::shared_ptr<const CardSystemCodeSource> source;
  {
    std::lock_guard lock(g_sourceLock);
    source = g_source;
  }
  // Called outside the lock: the source may take the card layer's own locks.
  if (!source) {
    return {};
  }
  try {
    return (*source)();
  } catch (...) {
    // Building an error text must not fail; no card system means the
    // default texts.
    return {};
  }
}

// The text of the first row that matches, or nullptr.
const char* FindText(std::span<const ErrorRow> rows, const std::string& code) {
  // An optional rather than a plain string, because an empty code is a valid answer and must not
  // trigger a second read.
  std::optional<std::string> yktno;  // read once, when a row needs it
  for (const ErrorRow& row : rows) {
    if (code != row.code) {
      continue;
    }
    // Only the first entry is tested, so a row's cases must be filled from the left.
    if (row.cases[0].yktno != nullptr) {
      if (!yktno) {
        yktno = CurrentCardSystemCode();
      }
      for (const CardSystemText& entry : row.cases) {
        if (entry.yktno != nullptr && *yktno == entry.yktno) {
          return entry.text;
        }
      }
    }
    // A row with kNoRow and no fitting case falls through, so a later row with the same code can
    // still answer.
    if (row.text != kNoRow) {
      return row.text;
    }
  }
  return nullptr;
}

std::string TextOrUnknown(std::span<const ErrorRow> rows, const std::string& code) {
  if (const char* text = FindText(rows, code)) {
    return text;
  }
  return kUnknownCodeText + code;
}

}  // namespace

std::string GetLocalErrorText(int code) {
  for (const LocalErrorRow& row : LocalErrorTable()) {
    if (row.code == code) {
      return row.text;
    }
  }
  return kUndefinedLocalText;
}

std::string GetServerErrorText(const std::string& code) {
  if (const char* text = FindText(ServerErrorTable(), code)) {
    return text;
  }
  // Reached only after the server table missed, so a row there overrides the prefix tables.
  if (code.starts_with("012")) {
    return GetCardCompanyErrorText(code);
  }
  if (code.starts_with("020")) {
    return GetLoadHostErrorText(code);
  }
  if (code.starts_with('8')) {
    return GetClientErrorText(code);
  }
  return kUnknownCodeText + code;
}

std::string GetCardCompanyErrorText(const std::string& code) { return TextOrUnknown(CardCompanyErrorTable(), code); }

std::string GetLoadHostErrorText(const std::string& code) { return TextOrUnknown(LoadHostErrorTable(), code); }

std::string GetClientErrorText(const std::string& code) { return TextOrUnknown(ClientErrorTable(), code); }

std::string GetPhoneErrorText(const std::string& code) { return TextOrUnknown(PhoneErrorTable(), code); }

void SetCardSystemCodeSource(std::function<std::string()> source) {
  // Built before the lock is taken, so allocation and the move of the callback do not hold up
  // readers.
  std::shared_ptr<const CardSystemCodeSource> installed;
  if (source) {
    installed = std::make_shared<const CardSystemCodeSource>(std::move(source));
  }
  {
    std::lock_guard lock(g_sourceLock);
    g_source.swap(installed);
  }
  // The old source is released here, outside the lock.
}
