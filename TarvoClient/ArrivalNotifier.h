#pragma once
// Hands the kernel's device arrivals to the UI thread: a window that wants
// them owns one; every burst of arrivals calls the handler once.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
namespace platform {
class DeviceArrivalMonitor;
}

class ArrivalNotifier : public QObject {
 public:
  // Registers for arrivals; without udev nothing is ever reported.
  explicit ArrivalNotifier(std::function<void()> onArrival, QObject* parent = nullptr);
  ~ArrivalNotifier() override;

  bool IsListening() const;

 private:
  void OnReadable();

  std::function<void()> m_onArrival;
  std::unique_ptr<platform::DeviceArrivalMonitor> m_monitor;
  QSocketNotifier* m_notifier = nullptr;
};
