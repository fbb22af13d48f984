/*
 * Runs and tracks worker threads so that they can be joined before the module goes away. Start
 * adds an entry that the list and the thread share, HoldRunning makes the unfinished ones lock the
 * module, and Ended marks an entry finished and gives that lock back. JoinAll then empties the
 * list.
 */
#include "platform/com/ModuleThreads.h"

#include <system_error>

#include "platform/com/ComModule.h"

namespace platform::com {

ModuleThreads::~ModuleThreads() { JoinAll(); }

bool ModuleThreads::Start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (!HasEnded(**it)) {
      ++it;
      continue;
    }
    (*it)->thread.join();  // past Ended: it only returns
    it = threads_.erase(it);
  }
  auto entry = std::make_shared<Entry>(module_);
  try {
    entry->thread = std::thread([entry, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // what it holds goes before the thread counts as ended
      Ended(*entry);
    });
  } catch (const std::system_error&) {
    return false;
  }
  threads_.push_back(std::move(entry));
  return true;
}

void ModuleThreads::HoldRunning() {
  std::lock_guard lock(mutex_);
  for (const auto& entry : threads_) {
    std::lock_guard flags(entry->mutex);
    // An entry takes the module lock at most once, matching the single Unlock in Ended.
    if (entry->ended || entry->holds) continue;
    entry->holds = true;
    module_.Lock();
  }
}

void ModuleThreads::JoinAll() {
  std::list<std::shared_ptr<Entry>> threads;
  {
    std::lock_guard lock(mutex_);
    // The list is taken out first, so that mutex_ is not held during joins that may last long.
    threads.swap(threads_);
  }
  for (const auto& entry : threads) {
    bool hung = false;
    {
      std::lock_guard flags(entry->mutex);
      hung = entry->holds && !entry->ended;
    }
    if (hung) entry->thread.detach();
    else entry->thread.join();
  }
}

int ModuleThreads::Running() const {
  std::lock_guard lock(mutex_);
  int running = 0;
  for (const auto& entry : threads_)
    if (!HasEnded(*entry)) ++running;
  return running;
}

void ModuleThreads::Ended(Entry& entry) {
  std::lock_guard lock(entry.mutex);
  entry.ended = true;
  if (!entry.holds) return;
  entry.holds = false;
  entry.module.Unlock();
}

bool ModuleThreads::HasEnded(Entry& entry) {
  std::lock_guard lock(entry.mutex);
  return entry.ended;
}

}  // namespace platform::com
