// Preloaded into a Qt program by IdleBench: tells when the program's first
// window has been painted. Once the first paint cycle is over it writes
// "<CLOCK_MONOTONIC nanoseconds> <width> <height>\n" to the file descriptor
// named by TARVO_PAINT_FD; with TARVO_PAINT_EXIT set the program then ends at
// once. Test equipment: the program itself is unchanged.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void Report(QSize size) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* fd = std::getenv("TARVO_PAINT_FD");
  if (fd != nullptr)
    dprintf(std::atoi(fd), "%lld %d %d\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
            size.width(), size.height());
  if (std::getenv("TARVO_PAINT_EXIT") != nullptr) _exit(0);
}

class PaintProbe final : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && object->isWidgetType()) {
      seen_ = true;
      const QSize size = static_cast<QWidget*>(object)->window()->size();
      // Paint events of one cycle come back to back; a zero timer runs after it.
      QTimer::singleShot(0, qApp, [size] { Report(size); });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

void InstallProbe() { qApp->installEventFilter(new PaintProbe); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
