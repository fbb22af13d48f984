#include "platform/service/ServiceControl.h"

#include <atomic>

#include "platform/pcsc/PcscReaderList.h"
#include "platform/service/SystemdServiceControl.h"

namespace platform::service {
namespace {

// pcscd answers whoever can make a PC/SC context: that is all its users
// need of it, and far cheaper than a run of systemctl. Without systemd
// there is no manager to ask.
IServiceControl& SystemControl() {
  static SystemdServiceControl control("pcscd.service", SystemdServiceControl::DefaultSystemctl(),
                                       std::chrono::milliseconds(10000),
                                       {[] { return pcsc::ContextAvailable(); }, &SystemdServiceControl::SystemdRuns});
  return control;
}

std::atomic<IServiceControl*> g_installed{nullptr};

}  // namespace

IServiceControl& CurrentServiceControl() {
  IServiceControl* installed = g_installed.load();
  return installed ? *installed : SystemControl();
}

void InstallServiceControl(IServiceControl* control) { g_installed.store(control); }

}  // namespace platform::service
