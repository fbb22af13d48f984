#pragma once
// The words for a namespace the kernel refuses: which one, the call that
// failed, and the setting of this machine that allows it.
#include <string>

namespace sim {

// Whether errno `error` of a namespace step means the kernel (or a security
// module, or a container's rules) refuses the namespace.
bool IsRefusal(int error);

// "the kernel refuses a user namespace (unshare: Operation not permitted);
// allow it with sysctl -w kernel.unprivileged_userns_clone=1", with the
// setting read from /proc/sys of this machine.
std::string RefusalText(bool userNamespace, const std::string& step, int error);

}  // namespace sim
