#pragma once
// A CUPS scheduler of a test's own: cupsd started in the foreground with its
// configuration, spool, logs and socket in a folder of the test, queues that
// print into files there, and stopped by its pid. Nothing of the machine's
// own CUPS setup is touched; libcups reaches it through CUPS_SERVER.
//
// cupsd runs as the calling user, and so do its filters: they reach the
// test's private folders with no permission changed. Under root, cupsd would
// run its filters as its own user "lp"; there it runs in a user namespace in
// which root shows as an ordinary user, so its filters run as root too.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class NamespacedChild;

class PrivateCupsd {
 public:
  enum class Queue {
    Raw,  // no driver: the document's bytes go to the device unchanged
    Pdf,  // a driver queue that takes PDF and sends PDF to the device
  };

  // Why no private scheduler can run on this machine, "" when it can: cupsd
  // missing, or (under root) the kernel refusing the user namespace, with
  // the setting that allows it. Tried once per process.
  static std::string Unavailable();

  // Starts cupsd with everything under `folder` and waits until it answers.
  // `maxRequestSize` ("64k"), when given, is the largest request it takes.
  // Throws std::runtime_error with the reason when it cannot (Unavailable(),
  // cupsd ending, no answer within `startLimit`).
  explicit PrivateCupsd(const std::filesystem::path& folder,
                        std::chrono::milliseconds startLimit = std::chrono::seconds(15),
                        const std::string& maxRequestSize = {});
  // Stops cupsd (SIGTERM, then SIGKILL after a bounded wait) and reaps it.
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // The value for CUPS_SERVER: the scheduler's local socket.
  std::string Server() const { return socket_.string(); }

  // Adds an enabled queue printing on `deviceUri` ("file:///..." or
  // "socket://127.0.0.1:<port>"); throws std::runtime_error when lpadmin
  // fails. CUPS drops raw jobs for file devices: give a raw queue a socket.
  void AddQueue(const std::string& name, Queue kind, const std::string& deviceUri);
  // Adds a queue printing into `output`.
  void AddFileQueue(const std::string& name, Queue kind, const std::filesystem::path& output);
  void SetDefault(const std::string& name);

  // Waits until no job is pending or processing; false when the limit passed.
  bool WaitUntilIdle(std::chrono::milliseconds limit) const;
  // The scheduler's error log (for failure messages).
  std::string ErrorLog() const;
  // The scheduler's access log: one line for every request it answered, the
  // operation's name and its status at the end.
  std::string AccessLog() const;

  // Runs a program with `argv` (no shell), CUPS_SERVER set to `server` when
  // not empty, and returns its exit status (-1 when it could not run);
  // standard output goes to `output` when given.
  static int Run(const std::vector<std::string>& argv, const std::string& server = {}, std::string* output = nullptr);

 private:
  void Stop();

  std::filesystem::path folder_;
  std::filesystem::path socket_;
  pid_t pid_ = -1;
  std::unique_ptr<NamespacedChild> scheduler_;
};

}  // namespace sim
