#pragma once
// The release of a card session that a recharge leaves open when it stops
// after the card was read and before a load: DisConnectServer closes the
// front-end connection and gives the terminal back. It runs silently on a
// thread of its own, so the page need not wait; the owner joins it before its
// next card action and when it goes away. UI thread.
#include <thread>

class CardSessionRelease {
 public:
  CardSessionRelease() = default;
  ~CardSessionRelease();
  CardSessionRelease(const CardSessionRelease&) = delete;
  CardSessionRelease& operator=(const CardSessionRelease&) = delete;

  // Starts the release (after the previous one has ended); runs it on the
  // calling thread when no thread can be created.
  void Start();
  // Waits until the release under way, if any, has ended.
  void Join();

 private:
  std::thread m_thread;
};
