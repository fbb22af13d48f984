/*
 * Turns the errno of a failed namespace step into advice for this machine. IsRefusal() sorts the
 * errors, and RefusalText() words them, reading /proc/sys for user namespaces only.
 */
#include "sim/namespaces/KernelRefusal.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sim {
namespace {

// A setting under /proc/sys; "" where this kernel has none.
std::string Setting(const char* path) {
  // A file that cannot be opened leaves the value empty, which equals neither "0" nor "1", so that
  // setting is not blamed.
  std::ifstream in(path);
  std::string value;
  in >> value;
  return value;
}

std::string UserNamespaceSetting(int error) {
  if (Setting("/proc/sys/kernel/unprivileged_userns_clone") == "0")
    return "allow it with sysctl -w kernel.unprivileged_userns_clone=1";
  if (Setting("/proc/sys/user/max_user_namespaces") == "0")
    return "allow it with sysctl -w user.max_user_namespaces=10000";
  // A limit of zero was handled above, so here the limit is positive but used up.
  if (error == ENOSPC) return "the limit sysctl user.max_user_namespaces is reached";
  if (Setting("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == "1")
    return "allow it with sysctl -w kernel.apparmor_restrict_unprivileged_userns=0";
  // No setting read above explains the error, so all the conditions are listed.
  return "allowed by kernel.unprivileged_userns_clone=1, user.max_user_namespaces above 0 and "
         "kernel.apparmor_restrict_unprivileged_userns=0 (sysctl -w), in a container also by its seccomp profile";
}

}  // namespace

// Covers missing permission, exhausted limits (ENOSPC, EUSERS) and kernels without the feature
// (EINVAL, ENOSYS).
bool IsRefusal(int error) {
  return error == EPERM || error == EACCES || error == ENOSPC || error == EUSERS || error == EINVAL ||
         error == ENOSYS;
}

std::string RefusalText(bool userNamespace, const std::string& step, int error) {
  std::string text = std::string("the kernel refuses ") + (userNamespace ? "a user namespace" : "a mount namespace") +
                     " (" + step + ": " + std::strerror(error) + "); ";
  return text + (userNamespace ? UserNamespaceSetting(error)
                               : std::string("root needs CAP_SYS_ADMIN for it (a container must grant it)"));
}

}  // namespace sim
