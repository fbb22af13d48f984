#include "ArrivalNotifier.h"

#include <QSocketNotifier>

#include "platform/udev/DeviceArrivalMonitor.h"

ArrivalNotifier::ArrivalNotifier(std::function<void()> onArrival, QObject* parent)
    : QObject(parent), m_onArrival(std::move(onArrival)),
      m_monitor(std::make_unique<platform::DeviceArrivalMonitor>()) {
  if (!m_monitor->Valid()) return;
  m_notifier = new QSocketNotifier(m_monitor->Fd(), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

ArrivalNotifier::~ArrivalNotifier() {
  delete m_notifier;  // before the monitor closes its socket
}

bool ArrivalNotifier::IsListening() const { return m_notifier != nullptr; }

void ArrivalNotifier::OnReadable() {
  if (m_monitor->ReadArrivals() == 0) return;
  // The handler may run a modal dialog; a later arrival during it comes
  // through the notifier again (the nested loop keeps watching).
  m_onArrival();
}
