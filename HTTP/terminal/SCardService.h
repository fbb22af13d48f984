#pragma once
// The smart-card service (pcscd): start it when it is not running, and
// restart it after a terminal time-out. Waits go through the clock seam and
// are bounded.
#include <string>

#include "platform/service/ServiceControl.h"

// Starts the service when it is not running; true when it runs afterwards.
// A service that answers its clients runs; only when it does not is the
// service manager asked. A start that stays pending gives up after 10 s.
bool StartSCardService();
bool StartSCardService(platform::service::IServiceControl& service);

// StartSCardService, telling also how it knew: `answered` when the service
// answered its clients, that is when a PC/SC context was made just now.
struct SCardServiceCheck {
  bool running = false;
  bool answered = false;
};
SCardServiceCheck CheckSCardService();

// Stops the service (waiting at most 10 s) and starts it again.
void ServiceRestart();
// The same; returns the progress line of the stop ("" when none was made).
std::string ServiceRestart(platform::service::IServiceControl& service);
