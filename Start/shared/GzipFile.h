#pragma once
// Unpacking a downloaded ".gz" file, trusting nothing in it.
#include <filesystem>

// Unpacks the gzip file `source` into `destination` (replaced whole, mode
// 0600, flushed to disk). Fails (false, `destination` as it was) unless `source` begins with the gzip magic 1f 8b and the stream
// ends cleanly: a truncated stream, a bad check value and data that is not
// gzip at all are refused, where a plain gzread loop would pass them. Several
// members in a row are unpacked one after the other.
bool UnGzipFile(const std::filesystem::path& destination, const std::filesystem::path& source);
