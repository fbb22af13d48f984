#pragma once
// Runs a program of the build as a child process and collects what it says.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not end by itself (killed, or could not start)
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path) with the test's environment
// plus `environment` ("NAME=VALUE", replacing a variable of that name), in
// `folder` (empty: the current folder), with standard input from /dev/null.
// A child still running after `limit` is killed.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                     const std::filesystem::path& folder = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace testing_support
