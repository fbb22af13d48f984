#pragma once
// The client's small files beside the program: its settings "cfg.xml", the
// launcher's retry counter "retry.xml" and the launcher itself. Plain
// functions, no widgets; texts are GBK bytes.
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr const char* kCfgXmlFile = "cfg.xml";
inline constexpr const char* kRetryXmlFile = "retry.xml";
inline constexpr const char* kLauncherFile = "Start";
// The size of the launcher delivered with the client: the launcher of this
// build, measured when the client was built. The operator settings may give
// another one ("LauncherSize").
extern const std::uintmax_t kLauncherSize;

struct CfgValues {
  int autosys = 1;
  std::string cityname = "重庆";
};

// Reads "cfg.xml": a file that cannot be read or parsed gives autosys 1 and
// "重庆"; a missing `autosys` element 0, a missing `cityname` "重庆". The
// first of each element among the top-level ones counts; autosys is read as
// atoi reads it.
CfgValues ReadCfgXml(const std::filesystem::path& file);

// The file's bytes: the XML declaration and the two elements, one per line,
// each line ended by a line feed; any non-zero autosys is written as "1".
std::string CfgXmlBytes(const CfgValues& values);

// Writes the file through a temporary file renamed over the old one.
// Returns false when it could not be written.
bool WriteCfgXml(const std::filesystem::path& file, const CfgValues& values);

// The `retry` element of "retry.xml" read as atoi reads it; 0 when the file
// cannot be parsed or has no such element.
int ReadRetryCount(const std::filesystem::path& file);

// True unless `file` is a regular file of exactly `expectedSize` bytes.
bool IsLauncherFileDamaged(const std::filesystem::path& file, std::uintmax_t expectedSize);

// True when a downloaded launcher may replace the installed one: it has the
// expected size and is an ELF file that carries a version note.
bool IsUsableLauncher(const std::filesystem::path& file, std::uintmax_t expectedSize);
