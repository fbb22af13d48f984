/*
 * Sets the Chinese default locale and loads Qt's own translation, in that order, so the locale
 * stays set even when the translation is missing.
 */
#include "platform/ui/qt/QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool InstallQtChinese() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // The application owns the translator as its parent; installTranslator takes no ownership.
  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace platform
