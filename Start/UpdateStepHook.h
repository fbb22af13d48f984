#pragma once
// Watches the launcher's update as it changes the application folder: each
// step is announced before it runs, named "<step>" or "<step>:<file>"
// ("download:TarvoClient", "backup:libHTTP.so", "commit", "retry", ...).
// Tests stop or fail the update at any step through it; the program runs
// without one.
#include <string_view>

class UpdateStepHook {
 public:
  virtual ~UpdateStepHook() = default;
  // False makes the step fail as if the system had refused it.
  virtual bool BeforeStep(std::string_view step) = 0;
};
