#include "controls/ShellOpen.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {
std::function<bool(const QString&)>& Handler() {
  static std::function<bool(const QString&)> handler;
  return handler;
}
}  // namespace

bool ShellOpen(const QString& target) {
  if (Handler()) return Handler()(target);
  const QUrl url(target, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                         scheme != QLatin1String("mailto"))) {
    return false;
  }
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

int ShellMailTo(const QString& address) {
  // One address, nothing that a mail program could take for an option.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+]+@[A-Za-z0-9.-]+$"));
  if (Handler()) return Handler()(QStringLiteral("mailto:") + address) ? 0 : 2;
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) return 1;
  if (!plain.match(address).hasMatch()) return 2;
  return QProcess::startDetached(program, {address}) ? 0 : 2;
}

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { Handler() = std::move(handler); }
