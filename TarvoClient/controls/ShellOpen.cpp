#include "controls/ShellOpen.h"

#include <QProcess>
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

void SetShellOpenHandler(std::function<bool(const QString&)> handler) { Handler() = std::move(handler); }
