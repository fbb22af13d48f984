#pragma once
// Opens a web address in the user's browser or mail program (xdg-open, started
// with an argument list, never through a shell). Only http, https and mailto
// addresses are opened. UI thread.
#include <QString>
#include <functional>

// True when the opener was started.
bool ShellOpen(const QString& target);

// Opens a new mail to `address` in the user's mail program (xdg-email, an
// argument list, no shell). 0: started; 1: no mail program; 2: the address
// is not a plain mail address or the program could not be started. A test
// opener receives "mailto:" and the address.
int ShellMailTo(const QString& address);

// Replaces the opener (tests); an empty function restores xdg-open.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);
