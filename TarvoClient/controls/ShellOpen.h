#pragma once
// Opens a web address in the user's browser or mail program (xdg-open, started
// with an argument list, never through a shell). Only http, https and mailto
// addresses are opened. UI thread.
#include <QString>
#include <functional>

// True when the opener was started.
bool ShellOpen(const QString& target);

// Replaces the opener (tests); an empty function restores xdg-open.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);
