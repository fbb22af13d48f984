#pragma once
// Privileges of a test program's own, for the tests that mount, unshare or
// setns. Root has them already. A normal user's program that links this
// file enters, before main and before any thread exists, a user namespace of
// its own (its user and group mapped to themselves, so files and ids look
// as they did), a private mount namespace and a private network namespace
// with its loopback interface up; its capabilities there stay permitted but
// not effective, so every thread acts as the normal user until it raises
// them. Nothing outside the process and its children sees any of it.
//
// Capabilities belong to threads: raise them on the thread that needs them,
// for as short as it needs them.
//
//   if (const std::string why = testing_support::PrivilegesUnavailable(); !why.empty()) GTEST_SKIP() << why;
//   { testing_support::RaisedCapabilities raised; ::unshare(CLONE_NEWNS); ... }
#include <string>

namespace testing_support {

// Why this process cannot have privileges (the kernel refuses a normal
// user a user namespace; the text names the setting that allows it); empty
// when it has them.
const std::string& PrivilegesUnavailable();

// The calling thread's permitted capabilities made effective while the
// object lives; its capabilities as they were afterwards.
class RaisedCapabilities {
 public:
  RaisedCapabilities();
  ~RaisedCapabilities();
  RaisedCapabilities(const RaisedCapabilities&) = delete;
  RaisedCapabilities& operator=(const RaisedCapabilities&) = delete;

  // Empty when they were raised; else why not.
  const std::string& Error() const { return error_; }

 private:
  void* saved_ = nullptr;  // cap_t
  std::string error_;
};

// Takes the rights over files that no mode bits stop (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER) from the calling thread for the rest of
// its life (out of its effective and permitted capabilities: raising does
// not bring them back), so a file's mode bits refuse it even as root. The
// threads it starts inherit that. Empty when done; else why not.
std::string DropFileRights();

}  // namespace testing_support
