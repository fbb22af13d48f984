#pragma once
// The one check of a downloaded compressed file that the launcher and the
// client's update page both make before calling it an update: the size and
// the SHA-256 the manifest gives, a whole gzip stream, and a program inside
// whose version note has the manifest's version.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Start/shared/UpdateManifest.h"

// What the manifest says of one compressed file.
struct PackageExpectation {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;  // lower-case hex
  std::string version;                // empty: any version
};

enum class PackageVerdict {
  Accepted,
  WrongSize,
  WrongDigest,
  DamagedGzip,   // not gzip, cut short, a bad check value, or not readable
  NotAProgram,   // no version note inside
  WrongVersion,  // a note of another version than the manifest's
};

// The expectation of `entry` (nullptr: nothing is expected but a program);
// nullopt when its size or digest is not a number or not 64 hex digits.
std::optional<PackageExpectation> ExpectationOf(const ManifestEntry* entry);

// Whether an address proves by itself where its files come from (https,
// whose peers are always verified); over anything else a file is taken only
// with its digest from the manifest.
bool TransportProvesOrigin(const std::string& baseAddress);

// Two version texts of the same value, part by part ("1.0.0.01" is
// "1.0.0.1"); texts that are not four decimal parts are compared as text.
bool SameVersion(const std::string& a, const std::string& b);

// Checks `gz` against `expected` and unpacks it into `unpacked` (replaced
// whole, mode 0600). Anything but Accepted leaves no `unpacked`. `version`,
// when given, receives the version text of the program inside.
PackageVerdict CheckUpdatePackage(const std::filesystem::path& gz, const std::filesystem::path& unpacked,
                                  const PackageExpectation& expected, std::string* version = nullptr);
