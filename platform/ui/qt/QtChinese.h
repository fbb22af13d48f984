#pragma once
// The texts that Qt itself supplies (the buttons of the message boxes, the
// file dialog, the context menus of the edit boxes, the calendars of the date
// boxes) in Chinese, as on the Chinese desktops the programs were made for:
// Qt's own translations (qtbase_zh_CN.qm of Debian's qt6-translations-l10n)
// and the Chinese locale. For the programs with windows (the client and the
// launcher); the rest of the platform layer links no Qt.

namespace platform {

// Installs both on the application; call once the QApplication exists. UI
// thread. False when the translations are missing: Qt's texts then stay in
// English.
bool InstallQtChinese();

}  // namespace platform
