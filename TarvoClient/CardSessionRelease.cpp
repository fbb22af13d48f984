/*
 * Disconnects through an HttpInterface of its own and ignores a failure. Start joins first because
 * assigning to a std::thread that is still joinable terminates the program.
 */
#include "CardSessionRelease.h"

#include <chrono>

#include "CWorkerThread.h"
#include "protocol/HttpInterface.h"

namespace {

void Release() {
  HttpInterface http;
  try {
    http.DisConnectServer();
  } catch (const MyRunTimeError&) {
  }
}

}  // namespace

CardSessionRelease::~CardSessionRelease() { Join(); }

void CardSessionRelease::Start() {
  Join();
  m_thread = BeginRunningThread(Release, 3, std::chrono::milliseconds(500));
  if (!m_thread.joinable()) Release();
}

void CardSessionRelease::Join() {
  if (m_thread.joinable()) m_thread.join();
}
