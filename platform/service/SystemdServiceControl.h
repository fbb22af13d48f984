#pragma once
// A systemd unit controlled through systemctl, started with a fixed argument
// list (never through a shell). Every run of systemctl is bounded in time.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/service/ServiceControl.h"

namespace platform::service {

class SystemdServiceControl final : public IServiceControl {
 public:
  // Questions answered without a run of systemctl.
  struct Probes {
    // The service answers its own clients (none: Answers is false).
    std::function<bool()> answers;
    // systemd runs this system at all; when it does not, systemctl cannot
    // operate and Open fails at once (none: systemctl is asked).
    std::function<bool()> managerRuns;
  };

  // `unit` is a fixed unit name such as "pcscd.service"; `systemctl` the
  // program's absolute path.
  explicit SystemdServiceControl(std::string unit = "pcscd.service", std::string systemctl = DefaultSystemctl(),
                                 std::chrono::milliseconds runLimit = std::chrono::milliseconds(10000),
                                 Probes probes = {});

  bool Open() override;
  int Query(ServiceState& state) override;
  bool Start() override;
  bool Stop() override;
  bool Answers() override;

  static std::string DefaultSystemctl();
  // systemd's own test of a system it runs: its runtime folder exists.
  static bool SystemdRuns();

 private:
  // Runs systemctl with the arguments; returns its exit status (or -1 when
  // it could not run or was stopped at the limit) and its standard output.
  int Run(const std::vector<std::string>& arguments, std::string& output) const;

  std::string unit_;
  std::string systemctl_;
  std::chrono::milliseconds runLimit_;
  Probes probes_;
};

}  // namespace platform::service
