#pragma once
// The one bridge between the system's GBK byte strings and Qt's text.
#include <QString>
#include <string>
#include <string_view>

// GBK bytes (narrow literals of this build included) to Qt text; bytes
// without a counterpart become '?'.
QString GbkToQString(std::string_view gbk);

// Qt text to GBK bytes; characters GBK lacks become '?'.
std::string QStringToGbk(const QString& text);
