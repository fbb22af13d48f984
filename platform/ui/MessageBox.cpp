/*
 * Passes a text to the installed handler, or converts it and prints it to standard error when
 * there is none.
 */
#include "platform/ui/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/text/Gbk.h"

namespace platform {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;

}  // namespace

void ShowMessageBox(const std::string& gbkText) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the handler runs without the lock: it may block for long or install another
    // handler.
    handler = g_handler;
  }
  if (handler) {
    handler(gbkText);
    return;
  }
  const std::string text = GbkToUtf8(gbkText);
  std::fprintf(stderr, "%s\n", text.c_str());
}

MessageBoxHandler InstallMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_mutex);
  MessageBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

}  // namespace platform
