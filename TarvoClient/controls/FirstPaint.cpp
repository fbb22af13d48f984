#include "controls/FirstPaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace {

// Child of the window: goes with it.
class FirstPaintWatch final : public QObject {
 public:
  FirstPaintWatch(QWidget* window, std::function<void()> call) : QObject(window), call_(std::move(call)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // The paint is still being put on the screen: the call comes after.
      QMetaObject::invokeMethod(
          this,
          [this] {
            const std::function<void()> call = std::move(call_);
            deleteLater();
            call();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void()> call_;
};

}  // namespace

void CallAfterFirstPaint(QWidget* window, std::function<void()> call) { new FirstPaintWatch(window, std::move(call)); }
