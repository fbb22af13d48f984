#pragma once
// The launcher's run: the single-instance checks, its argument, the update,
// and the start of the client.
#include <chrono>
#include <string>
#include <vector>

#include "CAutoUpdater.h"

class LauncherServices;

struct LauncherOptions {
  CAutoUpdater::Options updater;
  // Started without an argument (by the client's update page, which is still
  // closing), the launcher waits this long for the client's lock to go.
  std::chrono::milliseconds clientWait{10000};
  std::chrono::milliseconds clientPoll{100};
};

// The exit codes: the client was started, or anything else.
inline constexpr int kLauncherStarted = 0;
inline constexpr int kLauncherFailed = -1;

// Runs the launcher with the command line's arguments (after the program's
// name). Returns the program's exit code.
int RunLauncher(const std::vector<std::string>& arguments, LauncherServices& services,
                const LauncherOptions& options = {});
