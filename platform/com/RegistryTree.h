#pragma once
// One hive of the class registry in memory: a tree of keys, each with named
// text values (the name "" is the key's default value). Paths join key
// names with '\\' ("CLSID\\{...}\\InprocServer32"); key and value names
// compare without regard to ASCII letter case and keep the case they were
// created with. Key names are not empty and hold no '\\' and no control
// character; a path has at most kMaxDepth of them, so no tree is deeper.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::com {

class RegistryTree {
 public:
  // Keys in a path at most: a deeper path is malformed.
  static constexpr std::size_t kMaxDepth = 64;

  RegistryTree();
  ~RegistryTree();
  RegistryTree(RegistryTree&&) noexcept;
  RegistryTree& operator=(RegistryTree&&) noexcept;

  // Creates the key and any missing key above it. False for a malformed or
  // empty path.
  bool CreateKey(std::string_view path);
  // Sets a value, creating the key as needed. False for a malformed path.
  bool SetValue(std::string_view path, std::string_view name, std::string_view data);
  // Removes the key with everything below it; the key above stays, even
  // when it is left empty. False when there was no such key.
  bool DeleteTree(std::string_view path);

  bool HasKey(std::string_view path) const;
  std::optional<std::string> Value(std::string_view path, std::string_view name) const;
  // Names of the keys directly below `path` ("" for the top), as stored.
  std::vector<std::string> SubKeys(std::string_view path) const;
  // The values of a key as (name, data) pairs.
  std::vector<std::pair<std::string, std::string>> Values(std::string_view path) const;

  // True once a change was made since construction or reading.
  bool Modified() const { return modified_; }

  // The hive file's text: one "[path]" line per key, depth first in name
  // order, each followed by its values as @="data" (default value) or
  // "name"="data". Quotes, backslashes and control bytes in quoted texts are
  // escaped (\" \\ \n \r \t \xHH); other bytes (GBK text) stay as they are.
  std::string ToText() const;
  // Reads that text; lines that are blank or start with ';' are skipped.
  // Nothing when the text is malformed (a key path deeper than kMaxDepth
  // included).
  static std::optional<RegistryTree> FromText(std::string_view text);

 private:
  struct Key;
  Key* Find(std::string_view path) const;

  std::unique_ptr<Key> top_;
  bool modified_ = false;
};

}  // namespace platform::com
