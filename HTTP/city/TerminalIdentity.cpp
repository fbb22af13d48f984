/*
 * Supplies the terminal's version and type from replaceable sources, falling back to the terminal
 * object when a source is empty.
 */
#include "city/TerminalIdentity.h"

#include <mutex>

#include "terminal/PosTerminal.h"

namespace {

std::mutex g_mutex;
std::function<std::string()> g_posVer;
std::function<std::string()> g_posType;

}  // namespace

void SetTerminalIdentitySource(std::function<std::string()> posVer, std::function<std::string()> posType) {
  std::lock_guard lock(g_mutex);
  g_posVer = std::move(posVer);
  g_posType = std::move(posType);
}

std::string TerminalPosVer() {
  std::function<std::string()> source;
  {
    std::lock_guard lock(g_mutex);
    // Copied under the lock but called after its release, so a source may itself call these
    // functions without deadlocking.
    source = g_posVer;
  }
  return source ? source() : ThePosTerminal().GetPosVer();
}

std::string TerminalPosType() {
  std::function<std::string()> source;
  {
    std::lock_guard lock(g_mutex);
    source = g_posType;
  }
  return source ? source() : ThePosTerminal().GetPosType();
}
