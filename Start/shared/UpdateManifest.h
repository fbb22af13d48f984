#pragma once
// The update manifest "updatei.xml": two top-level elements `main` (the
// client program) and `core` (the library) without a common root, each with
// the offered version in `new` and, optionally, the SHA-256 (hex) and the
// size in bytes of its ".gz" file in `sha256` and `size`:
//
//   <main><new>1.0.0.2</new><sha256>…</sha256><size>123456</size></main>
//   <core><new>1.0.0.2</new></core>
//
// Anything else in the document is ignored.
#include <optional>
#include <string>
#include <string_view>

struct ManifestEntry {
  // The text of `new`, exactly as written.
  std::string version;
  // The texts of `sha256` and `size`, when the element is there.
  std::optional<std::string> sha256;
  std::optional<std::string> size;
};

struct UpdateManifest {
  ManifestEntry main;
  ManifestEntry core;
};

inline constexpr const char* kManifestFile = "updatei.xml";

// nullopt when `text` is not XML or lacks main/new or core/new.
std::optional<UpdateManifest> ParseUpdateManifest(std::string_view text);
