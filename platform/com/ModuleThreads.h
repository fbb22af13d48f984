#pragma once
// The threads a component starts for its objects (a reader device's worker,
// say), so that none of them runs the module's code after it is unloaded:
// they are joinable and joined when the module goes, and a thread the
// component has given up on (hung in a device call) holds the module
// (ComModule::Lock) until it ends, so DllCanUnloadNow says S_FALSE
// meanwhile.
//
// All members may be called from any thread but the started ones.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::com {

class ComModule;

class ModuleThreads {
 public:
  explicit ModuleThreads(ComModule& module) : module_(module) {}
  // JoinAll().
  ~ModuleThreads();
  ModuleThreads(const ModuleThreads&) = delete;
  ModuleThreads& operator=(const ModuleThreads&) = delete;

  // Runs `body` on a new thread; false when no thread can be made. Threads
  // that have ended are joined first.
  bool Start(std::function<void()> body);
  // Every thread running now holds the module until it ends.
  void HoldRunning();
  // Joins every thread. One that still holds the module is hung: it is left
  // to itself (only a host that ignores DllCanUnloadNow, or the end of the
  // process, gets here with one).
  void JoinAll();
  // Threads that have not ended.
  int Running() const;

 private:
  // Shared with its thread, so a thread left to itself never outlives it.
  struct Entry {
    explicit Entry(ComModule& module) : module(module) {}
    ComModule& module;
    std::thread thread;
    std::mutex mutex;
    bool ended = false;
    bool holds = false;
  };
  static void Ended(Entry& entry);
  static bool HasEnded(Entry& entry);

  ComModule& module_;
  mutable std::mutex mutex_;  // the list; an entry's flags take its own
  std::list<std::shared_ptr<Entry>> threads_;
};

}  // namespace platform::com
