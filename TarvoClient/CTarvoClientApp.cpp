/*
 * Keeps the one application object and the parts of its work that need no window: launcher repair,
 * configuration, notice board and shutdown. The repair and the notice reading run on their own
 * threads, so the notice maps are swapped and searched under m_csNotice. The file paths are built
 * from m_strAppDir, which must be set first.
 */
#include "CTarvoClientApp.h"

#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <filesystem>

#include "ClientFiles.h"
#include "OperatorSite.h"
#include "platform/lock/InstanceLock.h"

platform::Event g_hPayConfirmed(platform::Event::Reset::Auto);
platform::Event g_hBankOpened(platform::Event::Reset::Auto);

namespace {
CTarvoClientApp* g_pApp = nullptr;
}

CTarvoClientApp::CTarvoClientApp() {
  assert(g_pApp == nullptr);
  g_pApp = this;
}

CTarvoClientApp::~CTarvoClientApp() {
  // The threads are joined before the global pointer is cleared.
  ExitInstance();
  g_pApp = nullptr;
}

CTarvoClientApp& GetClientApp() {
  assert(g_pApp != nullptr);
  return *g_pApp;
}

// Runs from InitInstance and again from the destructor; the second call finds nothing left to do.
// The lock goes last, so no new instance starts during a repair.
void CTarvoClientApp::ExitInstance() {
  if (m_hRepairThread.joinable()) m_hRepairThread.join();
  if (m_hNoticeThread.joinable()) m_hNoticeThread.join();
  m_hMutex.reset();
}

int CTarvoClientApp::GetRetryCount() const {
  return ReadRetryCount(std::filesystem::path(m_strAppDir) / kRetryXmlFile);
}

bool CTarvoClientApp::IsLauncherDamaged() const {
  return IsLauncherFileDamaged(std::filesystem::path(m_strAppDir) / kLauncherFile, ExpectedLauncherSize());
}

void CTarvoClientApp::RepairLauncher() const {
  if (!IsLauncherDamaged()) return;
  const std::filesystem::path folder(m_strAppDir);
  const std::filesystem::path target = folder / kLauncherFile;
  // Into a file of our own first: a broken download never replaces a launcher.
  std::string part = (folder / ("." + std::string(kLauncherFile) + ".XXXXXX")).string();
  const int fd = ::mkstemp(part.data());
  if (fd < 0) return;
  ::close(fd);
  bool ok = false;
  try {
    ok = HttpInterface().DownloadFile(OperatorPage("driver/client/" + std::string(kLauncherFile)), part);
  } catch (...) {
    ok = false;
  }
  std::error_code ec;
  if (ok && IsUsableLauncher(part, ExpectedLauncherSize())) {
    // mkstemp creates the file for its owner alone and not executable.
    std::filesystem::permissions(part, std::filesystem::perms(0755), ec);
    if (!ec) std::filesystem::rename(part, target, ec);
    if (!ec) return;
  }
  std::filesystem::remove(part, ec);
}

void CTarvoClientApp::LoadCfgXml() {
  const CfgValues values = ReadCfgXml(std::filesystem::path(m_strAppDir) / kCfgXmlFile);
  m_nAutoSys = values.autosys;
  m_strCityName = values.cityname;
  SaveCfgXml();
  try {
    HttpInterface().ChangeCity(m_strCityName);
  } catch (const MyRunTimeError&) {
    // An unknown city leaves the library's city as it was.
  }
}

void CTarvoClientApp::SaveCfgXml() const {
  WriteCfgXml(std::filesystem::path(m_strAppDir) / kCfgXmlFile, CfgValues{m_nAutoSys, m_strCityName});
}

void ReadNoticeBoard(CTarvoClientApp& app, const CString& keyword) {
  std::map<CString, CString> newNotices;
  std::map<CString, CString> allNotices;
  try {
    HttpInterface().Report(keyword, newNotices, allNotices);
  } catch (...) {
    return;
  }
  // The old maps end up in the locals, which are destroyed after the lock is released.
  std::lock_guard lock(app.m_csNotice);
  app.m_mapNewNotice.swap(newNotices);
  app.m_mapAllNotice.swap(allNotices);
}

CString GetNoticeUrl(const CString& title) {
  CTarvoClientApp& app = GetClientApp();
  {
    std::lock_guard lock(app.m_csNotice);
    const auto it = app.m_mapAllNotice.find(title);
    // The link is copied into the result while the lock is still held.
    if (it != app.m_mapAllNotice.end()) return it->second;
  }
  return OperatorPage("notice/g/");
}

// "2" gives 2 and "abc" gives 0; with two arguments type stays unchanged.
bool ClientTypeFromArguments(const std::vector<std::string>& arguments, int& type) {
  if (arguments.size() > 1) return false;
  type = arguments.empty() ? 0 : std::atoi(arguments.front().c_str());
  return true;
}
