/*
 * Keeps a registry hive in memory as a tree of named keys with text values, and converts it to and
 * from a line-based text. Paths are split at backslashes and walked from an unnamed top key, which
 * holds the first level but is not itself a key to callers. Edits set modified_ only when
 * something really changes, and FromText clears it after building the tree through the same edit
 * methods, so the flag tells whether a loaded hive needs writing.
 */
#include "platform/com/RegistryTree.h"

#include <algorithm>
#include <cstdio>

namespace platform::com {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders names without regard to ASCII letter case, so "Clsid" and "CLSID" are one entry, which
// keeps the spelling it was created with. is_transparent lets the maps be searched with a
// string_view without building a string.
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  }
};

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
// and count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The key names of a path; nothing when one is empty or holds a control
// character, or when there are more than RegistryTree::kMaxDepth. The empty
// path is the top (no names).
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  for (;;) {
    const auto end = path.find('\\');
    const std::string_view name = path.substr(0, end);
    // Leading, doubled and trailing backslashes all show up as an empty name: "A\" yields "A",
    // then an empty rest, and is refused. The names returned are views into the caller's path.
    if (name.empty() || std::any_of(name.begin(), name.end(), IsControl)) return std::nullopt;
    if (names.size() == RegistryTree::kMaxDepth) return std::nullopt;
    names.push_back(name);
    if (end == std::string_view::npos) return names;
    path.remove_prefix(end + 1);
  }
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Line breaks must be escaped because FromText cuts its input at '\n' before it looks at
    // quotes. Each escape written here has its counterpart in ReadQuoted.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          // Room for the backslash, the x, two digits and the terminating zero: byte 0x1F becomes
          // \x1F.
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted text at the start of `line` and consumes it.
bool ReadQuoted(std::string_view& line, std::string& text) {
  if (line.empty() || line.front() != '"') return false;
  text.clear();
  std::size_t i = 1;
  while (i < line.size()) {
    const char c = line[i++];
    if (c == '"') {
      // What follows the closing quote stays in `line` for the caller to check. On failure `line`
      // is not advanced, though `text` may hold a part.
      line.remove_prefix(i);
      return true;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= line.size()) return false;
    switch (const char e = line[i++]) {
      case '"':
      case '\\':
        text += e;
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'x': {
        if (i + 2 > line.size()) return false;
        const int high = HexValue(line[i]);
        const int low = HexValue(line[i + 1]);
        if (high < 0 || low < 0) return false;
        // For \x1F, high is 1 and low is 15, giving 1 << 4 | 15 = 31.
        text += static_cast<char>(high << 4 | low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

// Keys own the keys below them. Nothing here recurses: destroying and
// writing a tree take the same stack whatever its depth.
struct RegistryTree::Key {
  std::map<std::string, std::unique_ptr<Key>, CaseLess> keys;
  std::map<std::string, std::string, CaseLess> values;

  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // The keys below are taken apart one level at a time, each emptied before
  // it goes.
  ~Key() {
    std::vector<std::unique_ptr<Key>> pending;
    const auto takeBelow = [&](Key& key) {
      for (auto& entry : key.keys) pending.push_back(std::move(entry.second));
      key.keys.clear();
    };
    takeBelow(*this);
    while (!pending.empty()) {
      std::unique_ptr<Key> key = std::move(pending.back());
      pending.pop_back();
      // With its children moved to pending, this key is destroyed with an empty map, so its own
      // destructor has nothing left to walk.
      takeBelow(*key);
    }
  }

  void WriteValues(std::string& out) const {
    for (const auto& [valueName, data] : values) {
      // The value with the empty name is written as a bare @, which FromText turns back into an
      // empty name.
      if (valueName.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, valueName);
      }
      out += '=';
      AppendQuoted(out, data);
      out += '\n';
    }
  }

  // Every key below, depth first in name order: its "[path]" line, then its
  // values.
  void Write(std::string& out) const {
    // One entry per open key on an explicit stack. `next` is the child to write when control
    // returns to this level.
    struct Level {
      const Key* key;
      std::map<std::string, std::unique_ptr<Key>, CaseLess>::const_iterator next;
      std::size_t pathLength;  // of the path of `key`
    };
    std::string path;
    std::vector<Level> levels{{this, keys.begin(), 0}};
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.key->keys.end()) {
        levels.pop_back();
        continue;
      }
      // The iterator moves on before the push below, which may reallocate the vector and leave
      // `level` dangling. `name` and `key` refer into the map and stay valid.
      const auto& [name, key] = *level.next++;
      // Cuts the path back to this level's key. With A holding B, and C beside A, the path goes
      // "A", "A\B", then back to length 0 and "C".
      path.resize(level.pathLength);
      if (!path.empty()) path += '\\';
      path += name;
      // The path needs no escaping: SplitPath lets no control character into a name, so it fits on
      // one line.
      out += '[' + path + "]\n";
      key->WriteValues(out);
      levels.push_back({key.get(), key->keys.begin(), path.size()});
    }
  }
};

RegistryTree::RegistryTree() : top_(std::make_unique<Key>()) {}
// The destructor and moves are defaulted here, where Key is a complete type, as destroying a
// unique_ptr to it requires. A moved-from tree has no top key and must be assigned to before
// further use.
RegistryTree::~RegistryTree() = default;
RegistryTree::RegistryTree(RegistryTree&&) noexcept = default;
RegistryTree& RegistryTree::operator=(RegistryTree&&) noexcept = default;

// The empty path gives the top key, so callers that need a real key have to rule it out
// themselves. Null stands for a malformed path as well as a missing key.
RegistryTree::Key* RegistryTree::Find(std::string_view path) const {
  const auto names = SplitPath(path);
  if (!names) return nullptr;
  Key* key = top_.get();
  for (const auto name : *names) {
    const auto found = key->keys.find(name);
    if (found == key->keys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

bool RegistryTree::CreateKey(std::string_view path) {
  const auto names = SplitPath(path);
  // The whole path is validated before anything is created, so a bad name at its end leaves no
  // half-made branch.
  if (!names || names->empty()) return false;
  Key* key = top_.get();
  for (const auto name : *names) {
    auto found = key->keys.find(name);
    if (found == key->keys.end()) {
      found = key->keys.emplace(std::string(name), std::make_unique<Key>()).first;
      modified_ = true;
    }
    key = found->second.get();
  }
  return true;
}

bool RegistryTree::SetValue(std::string_view path, std::string_view name, std::string_view data) {
  if (!CreateKey(path)) return false;
  // Cannot be null, since CreateKey has just accepted the path and made the key.
  Key* key = Find(path);
  const auto found = key->values.find(name);
  if (found == key->values.end()) {
    key->values.emplace(std::string(name), std::string(data));
  } else if (found->second != data) {
    found->second = std::string(data);
  } else {
    return true;
  }
  modified_ = true;
  return true;
}

bool RegistryTree::DeleteTree(std::string_view path) {
  const auto names = SplitPath(path);
  if (!names || names->empty()) return false;
  Key* parent = top_.get();
  // Stops one name short to find the parent: for "A\B\C" it walks A and B, and C is erased from B
  // below.
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    const auto found = parent->keys.find((*names)[i]);
    if (found == parent->keys.end()) return false;
    parent = found->second.get();
  }
  const auto found = parent->keys.find(names->back());
  if (found == parent->keys.end()) return false;
  // Destroys the key together with all keys and values under it.
  parent->keys.erase(found);
  modified_ = true;
  return true;
}

bool RegistryTree::HasKey(std::string_view path) const { return !path.empty() && Find(path) != nullptr; }

std::optional<std::string> RegistryTree::Value(std::string_view path, std::string_view name) const {
  const Key* key = Find(path);
  if (key == nullptr || path.empty()) return std::nullopt;
  const auto found = key->values.find(name);
  if (found == key->values.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RegistryTree::SubKeys(std::string_view path) const {
  std::vector<std::string> names;
  // The empty path lists the first-level keys. A missing or malformed path gives an empty list,
  // just like a key without children.
  if (const Key* key = Find(path))
    for (const auto& entry : key->keys) names.push_back(entry.first);
  return names;
}

std::vector<std::pair<std::string, std::string>> RegistryTree::Values(std::string_view path) const {
  std::vector<std::pair<std::string, std::string>> values;
  if (const Key* key = Find(path); key != nullptr && !path.empty())
    for (const auto& entry : key->values) values.emplace_back(entry.first, entry.second);
  return values;
}

std::string RegistryTree::ToText() const {
  // The leading semicolon makes FromText skip this line as a comment.
  std::string out = "; Tarvo class registry\n";
  top_->Write(out);
  return out;
}

std::optional<RegistryTree> RegistryTree::FromText(std::string_view text) {
  RegistryTree tree;
  std::string current;
  bool inKey = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line break takes the whole rest, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Only the first and last characters are brackets to the parser, so a key name may contain
      // ']'. "[]" passes here but is refused by CreateKey as an empty path.
      if (line.size() < 2 || line.back() != ']') return std::nullopt;
      current = std::string(line.substr(1, line.size() - 2));
      if (!tree.CreateKey(current)) return std::nullopt;
      inKey = true;
      continue;
    }
    if (!inKey) return std::nullopt;
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!ReadQuoted(line, name)) {
      return std::nullopt;
    }
    std::string data;
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    // Anything after the closing quote makes the whole text invalid, even a blank or a carriage
    // return.
    if (!ReadQuoted(line, data) || !line.empty()) return std::nullopt;
    // The result needs no check, as CreateKey accepted this path earlier. If a name occurs twice
    // under a key, the later data wins.
    tree.SetValue(current, name, data);
  }
  // Building the tree set the flag; without this reset RegistryFile::Edit would rewrite the file
  // even after a change that did nothing.
  tree.modified_ = false;
  return tree;
}

}  // namespace platform::com
