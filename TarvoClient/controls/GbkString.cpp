/*
 * Converts in both directions by way of UTF-8, passing explicit lengths so that no step here looks
 * for a terminating zero.
 */
#include "controls/GbkString.h"

#include "platform/text/Gbk.h"

QString GbkToQString(std::string_view gbk) {
  const std::string utf8 = platform::GbkToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return platform::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
