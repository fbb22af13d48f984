#pragma once
// The library's message boxes. The library links no widget toolkit: the
// program that shows windows installs a handler that shows the text with an
// OK button and returns when the user has closed it. Without a handler the
// text goes to standard error as UTF-8.
#include <functional>
#include <string>

namespace platform {

using MessageBoxHandler = std::function<void(const std::string& gbkText)>;

// Shows `gbkText` and blocks the calling thread until it is closed. Any
// thread may call; the handler runs on the calling thread.
void ShowMessageBox(const std::string& gbkText);

// Installs the handler for every later call (an empty one restores the
// default). Returns the handler it replaces.
MessageBoxHandler InstallMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
