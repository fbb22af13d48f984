#include "platform/service/ServiceControl.h"

#include <atomic>

#include "platform/service/SystemdServiceControl.h"

namespace platform::service {
namespace {

IServiceControl& SystemControl() {
  static SystemdServiceControl control;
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
