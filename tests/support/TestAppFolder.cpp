/*
 * Makes a uniquely named temporary folder and points the process-wide application folder at it
 * until destruction, which sets the override to an empty path, not to an earlier one.
 */
#include "support/TestAppFolder.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/fs/AppFolder.h"

namespace testing_support {

std::filesystem::path SampleOperatorSettings() {
  return std::filesystem::path(TARVO_SOURCE_DIR) / "config" / "operator.sample.xml";
}

TestAppFolder::TestAppFolder(bool withSettings) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (withSettings) {
    std::filesystem::copy_file(SampleOperatorSettings(), path_ / "operator.xml");
    // copy_file carries the source's mode over; this makes the copy owner-only and writable
    // whatever that was.
    std::filesystem::permissions(path_ / "operator.xml", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
  }
  platform::OverrideApplicationFolder(path_);
}

TestAppFolder::~TestAppFolder() {
  platform::OverrideApplicationFolder({});
  // With an error_code a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testing_support
