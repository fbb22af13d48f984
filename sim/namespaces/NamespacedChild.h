#pragma once
// A program a test starts in namespaces of its own. The forked child makes
// them and then runs the program; as the caller may have threads, the child
// makes only system calls, with everything prepared before the fork. A step
// that fails is sent back with its errno.
//
// Without root the child first makes a user namespace in which it holds the
// rights over the other namespaces it makes: no privilege of the machine is
// needed, also when the caller is itself in a user namespace of its own.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

struct NamespacePlan {
  // A user namespace in which the caller's user and group show as `insideId`
  // (0: root of the namespace; another id: an ordinary user there, who still
  // is the caller for every file outside).
  bool user = false;
  unsigned insideId = 0;
  // A mount namespace whose mounts are private, with an empty tmpfs on /run,
  // so nothing the program makes under /run reaches the machine's.
  bool privateRun = false;
  // With privateRun, when both given: `runSource` bound onto /run/`runFolder`.
  std::string runFolder;
  std::string runSource;
};

struct PreparedChild;

class NamespacedChild {
 public:
  NamespacedChild();
  // Closes the report channel; the child is the caller's to stop and reap.
  ~NamespacedChild();
  NamespacedChild(const NamespacedChild&) = delete;
  NamespacedChild& operator=(const NamespacedChild&) = delete;

  // Forks a child that enters `plan` and runs `argv` (argv[0] is a path;
  // with no argv it ends with status 0 once the plan is entered), standard
  // input from /dev/null, standard output and error into `log` (emptied
  // first; /dev/null when empty). The child gets SIGKILL when the calling
  // thread ends (it ends at once, status 126, when that thread is gone before
  // it runs). False with `error` when the fork fails.
  bool Start(const NamespacePlan& plan, const std::vector<std::string>& argv, const std::string& log,
             std::string& error);
  pid_t Pid() const { return pid_; }

  // Once the child has ended (reaped by the caller): the step that failed
  // before its program ran and why, "" when none failed. `refused` tells
  // whether that was the kernel refusing a namespace (the text then says so,
  // names the namespace and the setting that allows it); texts of other
  // failures never contain the word "namespace".
  std::string SetupFailure(bool& refused);

  // "" when the kernel lets this process enter `plan` (tried once in a child
  // that runs nothing), else why not with the setting that allows it.
  static std::string Refusal(const NamespacePlan& plan);

 private:
  void CloseReport();

  pid_t pid_ = -1;
  int report_ = -1;
  std::unique_ptr<PreparedChild> prepared_;
};

}  // namespace sim
