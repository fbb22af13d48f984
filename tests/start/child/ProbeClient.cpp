// Stands in for the client in the launcher tests: writes the monotonic time
// it started at, its current folder and its arguments, one per line, to
// "client-argv.txt" beside itself, then ends.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/AppFolder.h"
#include "platform/version/VersionNote.h"

TARVO_VERSION_NOTE(1, 0, 0, 1);

int main(int argc, char** argv) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::string text = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) + "\n";
  text += std::filesystem::current_path().string() + "\n";
  for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return platform::WriteFileAtomically(folder / "client-argv.txt", text) ? 0 : 1;
}
