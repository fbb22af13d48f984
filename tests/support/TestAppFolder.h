#pragma once
// A fresh application folder for one test, holding a copy of the sample
// operator settings. The process's application folder points at it while the
// object lives; the folder is removed afterwards.
#include <filesystem>
#include <string>

namespace testing_support {

class TestAppFolder {
 public:
  // `withSettings` copies config/operator.sample.xml in as "operator.xml".
  explicit TestAppFolder(bool withSettings = true);
  ~TestAppFolder();
  TestAppFolder(const TestAppFolder&) = delete;
  TestAppFolder& operator=(const TestAppFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The sample operator settings shipped with the sources.
std::filesystem::path SampleOperatorSettings();

}  // namespace testing_support
