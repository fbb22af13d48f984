#pragma once
// Runs a call once a window has been painted for the first time: work that
// can wait (threads that load libraries of their own, say) then stays out of
// the way of the first picture the user sees.
#include <functional>

class QWidget;

// `call` runs on the UI thread in the event loop pass after `window`'s first
// paint; never when the window goes before it was painted.
void CallAfterFirstPaint(QWidget* window, std::function<void()> call);
