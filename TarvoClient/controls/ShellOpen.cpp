#include "controls/ShellOpen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "platform/process/ProcessStart.h"

namespace {

// How often an opener's end is looked for, and for how long its exit code
// still counts: an opener that has run longer has started a browser that runs
// in the foreground, whose own end says nothing about the link.
constexpr int kPollMs = 100;
constexpr qint64 kVerdictMs = 15000;
// The exit code of the xdg tools when no program for the address was found.
constexpr int kNoMethod = 3;

std::function<bool(const QString&)>& Handler() {
  static std::function<bool(const QString&)> handler;
  return handler;
}

// Waits for one opener to end, reaps it and reports a failure. It belongs to
// the application, not to the window that asked: a window closed meanwhile
// only loses the report, the opener is never killed.
class OpenerWatch : public QObject {
 public:
  OpenerWatch(pid_t pid, QObject* context, std::function<void(int)> failed)
      : QObject(QCoreApplication::instance()),
        m_pid(pid),
        m_context(context),
        m_bContext(context != nullptr),
        m_failed(std::move(failed)) {
    m_clock.start();
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start(kPollMs);
  }

 private:
  void Poll() {
    const std::optional<int> code = platform::ChildExitCode(m_pid);
    if (!code) return;
    m_timer.stop();
    const bool reported = m_failed && *code != 0 && m_clock.elapsed() < kVerdictMs && (!m_bContext || m_context);
    if (reported) m_failed(*code);
    deleteLater();
  }

  pid_t m_pid;
  QPointer<QObject> m_context;
  bool m_bContext;
  std::function<void(int)> m_failed;
  QElapsedTimer m_clock;
  QTimer m_timer;
};

void Watch(pid_t pid, QObject* context, std::function<void(int)> failed) {
  if (QCoreApplication::instance() == nullptr) return;
  new OpenerWatch(pid, context, std::move(failed));
}

}  // namespace

void ShellOpen(const QString& target, QObject* context, std::function<void()> failed) {
  const auto fail = [&failed] {
    if (failed) failed();
  };
  if (Handler()) {
    if (!Handler()(target)) fail();
    return;
  }
  const QUrl url(target, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                         scheme != QLatin1String("mailto"))) {
    fail();
    return;
  }
  const pid_t pid = platform::StartQuietTool("xdg-open", {"xdg-open", url.toString(QUrl::FullyEncoded).toStdString()});
  if (pid < 0) {
    fail();
    return;
  }
  Watch(pid, context, failed ? std::function<void(int)>([failed](int) { failed(); }) : std::function<void(int)>());
}

void ShellMailTo(const QString& address, QObject* context, std::function<void(int)> failed) {
  // One address, nothing that a mail program could take for an option.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+]+@[A-Za-z0-9.-]+$"));
  const auto fail = [&failed](int result) {
    if (failed) failed(result);
  };
  if (Handler()) {
    if (!Handler()(QStringLiteral("mailto:") + address)) fail(2);
    return;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) {
    fail(1);
    return;
  }
  if (!plain.match(address).hasMatch()) {
    fail(2);
    return;
  }
  const pid_t pid = platform::StartQuietTool("xdg-email", {"xdg-email", address.toStdString()});
  if (pid < 0) {
    fail(2);
    return;
  }
  Watch(pid, context,
        failed ? std::function<void(int)>([failed](int code) { failed(code == kNoMethod ? 1 : 2); })
               : std::function<void(int)>());
}

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { Handler() = std::move(handler); }
