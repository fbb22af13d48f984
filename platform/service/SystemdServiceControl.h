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
  // `unit` is a fixed unit name such as "pcscd.service"; `systemctl` the
  // program's absolute path; `answers` asks the service itself whether it
  // works (none: Answers is false).
  explicit SystemdServiceControl(std::string unit = "pcscd.service", std::string systemctl = DefaultSystemctl(),
                                 std::chrono::milliseconds runLimit = std::chrono::milliseconds(10000),
                                 std::function<bool()> answers = {});

  bool Open() override;
  int Query(ServiceState& state) override;
  bool Start() override;
  bool Stop() override;
  bool Answers() override;

  static std::string DefaultSystemctl();

 private:
  // Runs systemctl with the arguments; returns its exit status (or -1 when
  // it could not run or was stopped at the limit) and its standard output.
  int Run(const std::vector<std::string>& arguments, std::string& output) const;

  std::string unit_;
  std::string systemctl_;
  std::chrono::milliseconds runLimit_;
  std::function<bool()> answers_;
};

}  // namespace platform::service
