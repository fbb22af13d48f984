/*
 * Runs the background threads that send a pending result and upload stored records. Start launches
 * a thread and lists it in g_workers; threads that have ended are joined at a later start, the
 * rest by StopRecordThreads. The shared stop flag cuts their waits short and blocks new starts
 * until AllowRecordThreads clears it.
 */
#include "city/RecordThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "city/DiagnosticRecords.h"
#include "city/ResultRecord.h"
#include "city/SocketComm.h"
#include "platform/time/Clock.h"
#include "platform/time/StopFlag.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kResendInterval = 60000ms;
constexpr auto kUploadInterval = 30000ms;

struct Worker {
  std::thread thread;
  // Shared by the thread and its list entry, since the entry moves when the vector grows or
  // shrinks.
  std::shared_ptr<std::atomic<bool>> done;
  bool upload = false;
};

// g_mutex guards the list; the stop flag is set and cleared under it too, so
// no thread starts once a stop has begun.
std::mutex g_mutex;
platform::StopFlag g_stop;
std::vector<Worker> g_workers;

// Waits `duration` on the clock; true when a stop was asked for first.
bool WaitForStop(std::chrono::milliseconds duration) { return g_stop.WaitFor(duration); }

bool StopRequested() { return g_stop.IsSet(); }

// Joins the threads that have ended. Caller holds g_mutex.
void ReapFinished() {
  for (auto it = g_workers.begin(); it != g_workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = g_workers.erase(it);
    } else {
      ++it;
    }
  }
}

void Start(void (*body)(), bool upload) {
  for (;;) {
    {
      std::lock_guard lock(g_mutex);
      if (g_stop.IsSet()) return;
      ReapFinished();
      // At most one upload thread is listed at a time; resend threads have no such limit.
      if (upload && std::any_of(g_workers.begin(), g_workers.end(), [](const Worker& w) { return w.upload; }))
        return;
      auto done = std::make_shared<std::atomic<bool>>(false);
      try {
        std::thread thread([body, done] {
          body();
          done->store(true);
        });
        g_workers.push_back({std::move(thread), std::move(done), upload});
        return;
      } catch (const std::system_error&) {
      }
    }
    // Reached when the system could not create a thread. The lock is released by now, so a stop
    // can get in, and the next round sees it.
    platform::SleepFor(100ms);
  }
}

}  // namespace

void ResendResultThread() {
  for (;;) {
    // Loaded anew in each round, so a change made during the wait is noticed.
    const PendingResult pending = LoadPendingResult();
    if (pending.text.empty()) break;
    if (SendReport(pending.text, false)) {
      ForgetResult(pending);
      break;
    }
    if (WaitForStop(kResendInterval)) return;
  }
  CloseServerSocket();
}

void UploadLogThread() {
  do {
    while (!StopRequested()) {
      std::string path;
      const std::string text = ReadFirstLogRecord(path);
      if (path.empty() || text.empty()) {
        CloseServerSocket();
        break;
      }
      // After a failed send the file stays in place for the next round.
      if (!SendReport(text, true)) break;
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  } while (!WaitForStop(kUploadInterval));
}

void StartResendResultThread() { Start(&ResendResultThread, false); }
void StartUploadLogThread() { Start(&UploadLogThread, true); }

void StopRecordThreads() {
  std::vector<Worker> workers;
  {
    std::lock_guard lock(g_mutex);
    g_stop.Set();
    workers.swap(g_workers);
  }
  // Joined without the lock, as a thread may still be in the middle of a send.
  for (Worker& worker : workers) worker.thread.join();
}

void AllowRecordThreads() {
  std::lock_guard lock(g_mutex);
  // Call this after StopRecordThreads has returned: if the flag is cleared earlier, a thread still
  // being joined could miss it, and the upload thread would loop on.
  g_stop.Clear();
}
