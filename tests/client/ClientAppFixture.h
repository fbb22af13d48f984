#pragma once
// Fixtures of the tests of the client's start-up, dialogs and workers: a
// fresh application folder and application object, message boxes and the
// URL opener answered by the test, a driver that acts from inside modal
// loops, and a simulated application server the library points at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CTarvoClientApp.h"
#include "platform/settings/OperatorSettings.h"
#include "sim/appserver/AccountServiceSim.h"
#include "sim/appserver/AppServerSim.h"
#include "support/FakeServiceControl.h"
#include "support/TestAppFolder.h"

namespace client_test {

struct ShownBox {
  QString text;
  QString caption;
};

class ClientAppTest : public testing::Test {
 protected:
  ClientAppTest();
  ~ClientAppTest() override;

  // Replaces one element of the folder's operator.xml (or adds it) and lets
  // the library read the file again.
  void SetOperatorValue(const std::string& name, const std::string& value);
  // The library reads its settings once per process; tests share processes.
  void ReloadLibrarySettings();
  std::vector<QString> BoxTexts() const;

  testing_support::TestAppFolder folder_;
  // The smart-card service the client sees: stopped, and a start is
  // refused, so no test starts the machine's own.
  testing_support::FakeServiceControl serviceControl_;
  std::unique_ptr<CTarvoClientApp> app_;
  std::vector<ShownBox> boxes_;
  std::vector<QString> opened_;
  bool openSucceeds_ = true;
};

// A test with a simulated application server that knows one account; the
// library's settings point at it.
class AppServerClientTest : public ClientAppTest {
 protected:
  AppServerClientTest();

  static constexpr const char* kLoginName = "demo@tarvo.example";
  static constexpr const char* kPassword = "demo-pass-1";
  std::unique_ptr<sim::AppServerSim> sim_;
  std::unique_ptr<sim::AccountServiceSim> accounts_;
};

// Runs steps from the event loop, modal loops included: each step is called
// every 10 ms until it returns true, then the next one. When steps are left
// after `timeoutMs`, or a modal dialog is still open then, the test fails and
// every modal dialog is closed, so that nothing hangs.
class Driver {
 public:
  explicit Driver(int timeoutMs = 15000);
  Driver& Then(std::function<bool()> step);
  // Starts stepping (call before entering the modal loop).
  void Start();
  bool Finished() const { return steps_.empty(); }

 private:
  void Tick();

  QTimer timer_;
  QElapsedTimer clock_;
  int timeoutMs_;
  bool posted_ = false;
  bool timedOut_ = false;
  std::deque<std::function<bool()>> steps_;
};

// The modal dialog on top now, when it is a T.
template <class T>
T* ActiveModal() {
  return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// Writes what a window shows to screenshots/client in the build tree.
void SaveClientShot(QWidget& window, const std::string& name);

// Writes what the screen shows to screenshots/client: every visible window
// at its place, modal dialogs over the others and popups over everything.
void SaveScreenShot(const std::string& name);

}  // namespace client_test
