#pragma once
// The smart-card service as the reader functions see it: its state, start and
// stop. The system's implementation is SystemdServiceControl; tests install a
// fake.
#include <string>

namespace platform::service {

enum class ServiceState { Stopped, StartPending, StopPending, Running, Other };

class IServiceControl {
 public:
  virtual ~IServiceControl() = default;
  // True when the service manager can be reached and knows the service.
  virtual bool Open() = 0;
  // Fills `state`; returns 0 or a nonzero error number of the failed query.
  virtual int Query(ServiceState& state) = 0;
  // Ask the manager to start or stop the service without waiting for it.
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  // True when the service answers its own clients, which shows that it runs
  // without a question to the manager; false when it does not, or when that
  // cannot be told this way.
  virtual bool Answers() { return false; }
};

// The process's service control: systemd's pcscd unless a test installed
// its own. The reference stays valid until the next Install call.
IServiceControl& CurrentServiceControl();
// nullptr restores the system's. For tests; the caller keeps ownership.
void InstallServiceControl(IServiceControl* control);

}  // namespace platform::service
