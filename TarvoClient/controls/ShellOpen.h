#pragma once
// Opens a web address in the user's browser or mail program (xdg-open and
// xdg-email, started with an argument list, never through a shell). Only
// http, https and mailto addresses are opened. What the opener prints goes
// nowhere: a failure reaches the user through the caller's own message. UI
// thread.
#include <QString>
#include <functional>

class QObject;

// Opens `target`. When it cannot be opened — the address is refused, the
// opener cannot be started, or the opener ends with a failure within a few
// seconds (no browser) — `failed` runs on the UI thread: at once, or when the
// opener has ended, provided `context` (when given) still exists then.
void ShellOpen(const QString& target, QObject* context = nullptr, std::function<void()> failed = {});

// Opens a new mail to `address` in the user's mail program, as ShellOpen
// does, and reports a failure to `failed` with 1 when there is no mail
// program, or 2 when the address is not a plain mail address or the program
// failed. A test opener receives "mailto:" and the address.
void ShellMailTo(const QString& address, QObject* context = nullptr, std::function<void(int)> failed = {});

// Replaces the opener (tests): it receives the address and answers whether
// it opened; false runs the failure at once. An empty function restores the
// desktop's openers.
void SetShellOpenHandler(std::function<bool(const QString&)> handler);
