#pragma once
// The client's font family "微软雅黑" does not exist on Linux: fonts.conf beside
// the program maps it to WenQuanYi Micro Hei (Debian's fonts-wqy-microhei).

// Points fontconfig at fonts.conf of the application folder unless
// FONTCONFIG_FILE is already set or the file is missing. Call it before the
// QApplication is created. Returns false when fontconfig keeps its default
// configuration.
bool InstallClientFontAlias();
