#pragma once
// The texts that Qt itself supplies (the file dialog, the context menus of
// the edit boxes, the calendars of the date boxes) in Chinese, as on the
// Chinese desktops the client was made for: Qt's own translations
// (qtbase_zh_CN.qm of Debian's qt6-translations-l10n) and the Chinese locale.

// Installs both on the application; call once the QApplication exists. UI
// thread. False when the translations are missing: Qt's texts then stay in
// English.
bool InstallQtChinese();
