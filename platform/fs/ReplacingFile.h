#pragma once
// A file written beside its target under a temporary name and put in the
// target's place only when the writer says it is complete: a failed or
// abandoned write leaves the old target untouched and no temporary behind.
#include <filesystem>
#include <string_view>

namespace platform {

class ReplacingFile {
 public:
  // Nothing is created until Open.
  explicit ReplacingFile(std::filesystem::path target, unsigned mode = 0644);
  // Removes the temporary file unless Commit succeeded.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file in the target's folder; false when it cannot.
  bool Open();
  // Appends bytes; false when the file is not open or the write fails.
  bool Write(std::string_view bytes);
  // Flushes the file to disk and renames it over the target; false (and the
  // temporary removed) when any step fails.
  bool Commit();
  // Removes the temporary file.
  void Abandon();

  std::size_t BytesWritten() const { return written_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  unsigned mode_;
  int fd_ = -1;
  std::size_t written_ = 0;
};

}  // namespace platform
