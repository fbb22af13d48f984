/*
 * Sets up the process-wide hooks a client test runs behind, passes it settings through
 * operator.xml, and acts on modal dialogs from the event loop. The fixture's constructor installs
 * hooks that write into its own members and its destructor takes them out, so two fixtures must
 * not be alive at once. A changed setting travels through the file: it is written there, then
 * loaded again. Driver queues steps and its timer posts them one at a time, so one step can open a
 * dialog that a later step closes.
 */
#include "ClientAppFixture.h"

#include <QDir>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <fstream>
#include <regex>

#include "controls/ClientMessageBox.h"
#include "controls/ShellOpen.h"
#include "platform/fs/AppFolder.h"
#include "platform/lock/InstanceLock.h"
#include "platform/service/ServiceControl.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/WebSite.h"

namespace client_test {

ClientAppTest::ClientAppTest() {
  // The lock folder and the service fake are in place before the application object is
  // constructed, so its constructor already meets them.
  platform::OverrideInstanceLockFolder(folder_.Path());
  serviceControl_.startAccepted = false;
  platform::service::InstallServiceControl(&serviceControl_);
  // These two events are globals shared by all tests of the process; a state left set by an
  // earlier test would end a wait here too early.
  g_hPayConfirmed.Clear();
  g_hBankOpened.Clear();
  app_ = std::make_unique<CTarvoClientApp>();
  app_->m_strAppDir = folder_.Path().string();
  ReloadLibrarySettings();
  // Both handlers capture this, so they must be removed before the fixture's members are gone; the
  // destructor does that.
  SetMessageBoxHandler([this](const QString& text, const QString& caption, int) {
    boxes_.push_back({text, caption});
    return IDOK;
  });
  SetShellOpenHandler([this](const QString& target) {
    opened_.push_back(target);
    return openSucceeds_;
  });
}

ClientAppTest::~ClientAppTest() {
  // A worker that still waits for the payment confirmation must end.
  g_hPayConfirmed.Set();
  // The application goes first, while the handlers, the service fake and the lock folder are still
  // installed, so its destructor meets the same surroundings as the test did.
  app_.reset();
  SetMessageBoxHandler({});
  SetShellOpenHandler({});
  platform::service::InstallServiceControl(nullptr);
  platform::OverrideInstanceLockFolder({});
}

// The name goes into a regular expression and the value into the XML unescaped, so both must be
// plain text. With AppServerPort and 5000 the element becomes <AppServerPort>5000</AppServerPort>.
// A failed ASSERT returns from this method only; the caller goes on.
void ClientAppTest::SetOperatorValue(const std::string& name, const std::string& value) {
  std::string xml;
  ASSERT_TRUE(platform::ReadWholeFile(folder_ / "operator.xml", xml));
  const std::string element = "<" + name + ">" + value + "</" + name + ">";
  const std::regex existing("<" + name + ">[^<]*</" + name + ">");
  if (std::regex_search(xml, existing)) {
    xml = std::regex_replace(xml, existing, element);
  } else {
    // A new element is inserted just before the last closing operator tag. That tag must exist, as
    // replace throws std::out_of_range for the npos that rfind would give.
    xml.replace(xml.rfind("</operator>"), 0, "  " + element + "\n");
  }
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "operator.xml", xml, 0600));
  ReloadLibrarySettings();
}

void ClientAppTest::ReloadLibrarySettings() {
  // One loaded copy feeds all three loaders, so they agree on the same state of the file.
  const auto settings = platform::OperatorSettings::Load(folder_ / "operator.xml");
  LoadProtocolSettings(settings);
  LoadAppServerScheme(settings);
  LoadWebSiteAddress(settings);
}

std::vector<QString> ClientAppTest::BoxTexts() const {
  std::vector<QString> texts;
  for (const ShownBox& box : boxes_) texts.push_back(box.text);
  return texts;
}

AppServerClientTest::AppServerClientTest() {
  // The simulator gets the settings as they stand before its port is written. accounts_ refers to
  // *sim_ and is declared after it, so it is destroyed first.
  sim_ = std::make_unique<sim::AppServerSim>(platform::OperatorSettings::Load(folder_ / "operator.xml"));
  accounts_ = std::make_unique<sim::AccountServiceSim>(*sim_);
  accounts_->AddAccount({kLoginName, kPassword, "U0001", "张三", "P0001", "N0001", kLoginName, "13800138000",
                    "0571-1", "西湖路 1号", "310000", "3300", "3310"});
  // The port is known only once the simulator exists. This call also reloads the settings, which
  // the base constructor had loaded with the old port.
  SetOperatorValue("AppServerPort", std::to_string(sim_->Port()));
}

Driver::Driver(int timeoutMs) : timeoutMs_(timeoutMs) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

Driver& Driver::Then(std::function<bool()> step) {
  steps_.push_back(std::move(step));
  return *this;
}

void Driver::Start() {
  clock_.start();
  timer_.start();
}

// Runs every 10 ms and is not stopped after the last step, so a dialog that stays open past the
// limit is noticed too. With the default limit of 15000, the first tick past 15 s reports the
// failure, and each later tick rejects one dialog.
void Driver::Tick() {
  if (!timedOut_ && clock_.elapsed() > timeoutMs_ &&
      (!steps_.empty() || QApplication::activeModalWidget() != nullptr)) {
    // Steps left, or a modal loop that should have ended by now.
    ADD_FAILURE() << "the driver timed out with " << steps_.size() << " step(s) left";
    // Reports the failure once and switches the later ticks to closing dialogs.
    timedOut_ = true;
    steps_.clear();
    // Lets a worker that waits for the payment confirmation go on, as nothing will confirm it now.
    g_hPayConfirmed.Set();
  }
  if (timedOut_) {
    // Closes whatever is modal, innermost first, one per turn.
    if (auto* dialog = dynamic_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
    return;
  }
  // While a call is posted no second one is queued, so two ticks cannot run two steps for one
  // turn.
  if (steps_.empty() || posted_) return;
  // A step may open a modal loop of its own (a click that shows a dialog).
  // A timer does not fire again while its own handler runs, so the step runs
  // from a posted call: the timer keeps ticking inside that loop and runs
  // the steps after it there.
  posted_ = true;
  QTimer::singleShot(0, &timer_, [this] {
    // Cleared before the step runs; otherwise the ticks inside a modal loop opened by the step
    // could not post the next one.
    posted_ = false;
    // A time-out may have emptied the queue after this call was posted.
    if (steps_.empty()) return;
    std::function<bool()> step = std::move(steps_.front());
    // The step leaves the queue before it runs, so a nested loop sees the step after it and not
    // the same one again. A step that returns false goes back to the front for another try.
    steps_.pop_front();
    if (!step()) steps_.push_front(std::move(step));
  });
}

namespace {

QString ShotFile(const std::string& name) {
  const QDir dir(QStringLiteral(TARVO_CLIENT_SCREENSHOT_DIR));
  // Creates the folder itself with its missing parents, and succeeds when it is already there.
  EXPECT_TRUE(dir.mkpath(QStringLiteral("."))) << TARVO_CLIENT_SCREENSHOT_DIR;
  return dir.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
}

// Windows further up the stack paint later.
int StackRank(const QWidget* window) {
  // A message box opened over a modal dialog ranks 2 and the dialog under it 1, so the box is
  // painted later.
  if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return 3;
  if (window == QApplication::activeModalWidget()) return 2;
  return window->isModal() ? 1 : 0;
}

}  // namespace

void SaveClientShot(QWidget& window, const std::string& name) {
  const QString file = ShotFile(name);
  EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
}

void SaveScreenShot(const std::string& name) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QImage shot(screen.size(), QImage::Format_RGB32);
  shot.fill(QColor(58, 94, 130));
  QList<QWidget*> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) windows.push_back(window);
  }
  // The stable sort keeps the order of windows that have the same rank.
  std::stable_sort(windows.begin(), windows.end(),
                   [](const QWidget* a, const QWidget* b) { return StackRank(a) < StackRank(b); });
  QPainter painter(&shot);
  // Subtracting the screen's origin turns a desktop position into one inside the image.
  for (QWidget* window : windows) painter.drawPixmap(window->geometry().topLeft() - screen.topLeft(), window->grab());
  painter.end();
  const QString file = ShotFile(name);
  EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

}  // namespace client_test
