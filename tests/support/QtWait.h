#pragma once
// Waiting in Qt widget tests that run under GoogleTest. Qt's QTRY_* macros
// report to Qt's own log and return from the function: GoogleTest never
// hears of the failure. These helpers process Qt events until a condition
// holds and hand the outcome to GoogleTest.
//
//   ASSERT_TRUE(WaitUntil([&] { return dlg.isVisible(); }, "the dialog opens"));
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

namespace testing_support {

// Processes events until `done()` is true or `bound` has passed (wall time:
// the bound only limits a failing test, it is never what a passing one waits).
inline testing::AssertionResult WaitUntil(const std::function<bool()>& done, const char* what,
                                          std::chrono::milliseconds bound = std::chrono::seconds(15)) {
  QDeadlineTimer deadline(bound.count());
  while (!done()) {
    if (deadline.hasExpired()) return testing::AssertionFailure() << "timed out after " << bound.count() << " ms waiting until " << what;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return testing::AssertionSuccess();
}

// Waits until `actual()` equals `expected`; the failure prints the last value.
template <typename T, typename Get>
testing::AssertionResult WaitUntilEq(Get actual, const T& expected, const char* what,
                                     std::chrono::milliseconds bound = std::chrono::seconds(15)) {
  if (WaitUntil([&] { return actual() == expected; }, what, bound)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "timed out after " << bound.count() << " ms waiting until " << what
                                     << ": last value " << testing::PrintToString(actual()) << ", expected "
                                     << testing::PrintToString(expected);
}

// Waits until every event posted to `receiver`'s thread before the call has
// been handled (a call queued now runs after them): the positive event that
// a "nothing more happens" check is anchored on.
inline testing::AssertionResult WaitForPostedEvents(QObject* receiver) {
  auto reached = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(receiver, [reached] { *reached = true; }, Qt::QueuedConnection);
  return WaitUntil([&] { return *reached; }, "the events posted earlier are handled");
}

}  // namespace testing_support
