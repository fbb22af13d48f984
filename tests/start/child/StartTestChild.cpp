// A child of the launcher tests, in one of two roles:
//   hold-lock <lock folder> <name>  holds the instance lock of that name,
//                                   prints "held", and ends when its input
//                                   closes (or when it is killed);
//   update <folder> <kill at>       runs the launcher's update in <folder>,
//                                   printing "step <name>" before each step,
//                                   and kills itself with SIGKILL before step
//                                   number <kill at> (counted from 1; 0
//                                   never); prints "result <0|1>" at the end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CAutoUpdater.h"
#include "UpdateStepHook.h"
#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"

namespace {

class KillAtStep final : public UpdateStepHook {
 public:
  explicit KillAtStep(long killAt) : killAt_(killAt) {}
  bool BeforeStep(std::string_view step) override {
    std::printf("step %.*s\n", static_cast<int>(step.size()), step.data());
    std::fflush(stdout);
    if (++count_ == killAt_) ::raise(SIGKILL);
    return true;
  }

 private:
  long killAt_;
  long count_ = 0;
};

int HoldLock(const char* folder, const char* name) {
  platform::OverrideInstanceLockFolder(folder);
  const platform::InstanceLock lock(name);
  if (!lock.Held()) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}

int Update(const char* folder, long killAt) {
  platform::OverrideApplicationFolder(folder);
  KillAtStep hook(killAt);
  CAutoUpdater::Options options;
  options.appFolder = folder;
  options.hook = &hook;
  CAutoUpdater updater(options);
  const bool result = updater.CheckAndUpdate();
  std::printf("result %d\n", result ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  if (role == "hold-lock" && argc == 4) return HoldLock(argv[2], argv[3]);
  if (role == "update" && argc == 4) return Update(argv[2], std::strtol(argv[3], nullptr, 10));
  std::fprintf(stderr, "usage: start-test-child hold-lock <folder> <name> | update <folder> <kill at>\n");
  return 2;
}
