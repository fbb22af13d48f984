#pragma once
// What the client does when a device arrives: when a terminal waits for its
// firmware, the upgrade runs behind the wait dialog. Shared by the main
// window, the login dialog and the registration dialog.
#include <string>

class CTarvoClientApp;

// Asks the library whether a terminal waits for its firmware and, when one
// does, runs FirmwareUpdateThread behind the wait dialog. UI thread.
void OnTerminalArrival();

// The upgrade worker: runs HttpInterface::Update and puts its outcome into
// m_strLastError; always ends with -1 so that the dialog shows the outcome.
int FirmwareUpdateThread(CTarvoClientApp& app);

// The text for an Update result (or a thrown upgrade, `thrown`); results
// without a text leave `previous`.
std::string FirmwareUpdateText(int result, bool thrown, const std::string& previous);
