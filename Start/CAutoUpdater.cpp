/*
 * Carries out one update pass on an application folder: it repairs what a cut-off run left,
 * compares the versions of the two installed files with a manifest, downloads compressed copies of
 * those that differ and hands them to an InstallTransaction. The methods pass data through files
 * in that folder and share the needed and replaced flags: CheckAndUpdate sets the needed ones,
 * DownloadAndReplace raises the replaced ones after the commit, and Finish compares the two. A
 * failed check or download usually leaves through Finish, so a true result means both installed
 * files carry a version, not that anything was updated.
 */
#include "CAutoUpdater.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "InstallTransaction.h"
#include "RetryFile.h"
#include "UpdateStepHook.h"
#include "platform/fs/AppFolder.h"
#include "platform/http/UrlStream.h"
#include "platform/net/Connectivity.h"
#include "platform/version/VersionNote.h"
#include "Start/shared/UpdateSettings.h"

namespace fs = std::filesystem;

namespace {

// The most a manifest or a compressed program may weigh.
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

fs::path ResolveFolder(const fs::path& given) {
  if (!given.empty()) return given;
  try {
    return platform::ApplicationFolder();
  } catch (const std::runtime_error&) {
    return {};  // never the current folder, never "/"
  }
}

}  // namespace

CAutoUpdater::CAutoUpdater() : CAutoUpdater(Options{}) {}

CAutoUpdater::CAutoUpdater(Options options)
    : m_strBaseUrl(options.baseAddress.empty() ? UpdateBaseAddress() : options.baseAddress),
      m_strAppDir(ResolveFolder(options.appFolder)),
      m_hook(options.hook) {
  m_session.agent = "AutoUpdateAgent";
  m_session.timeouts = options.timeouts;
  // Judged from m_strBaseUrl, not options.baseAddress, because an empty option was replaced by the
  // default address above.
  m_bAuthenticatedTransport = options.authenticatedTransport.value_or(TransportProvesOrigin(m_strBaseUrl));
}

CAutoUpdater::~CAutoUpdater() = default;

bool CAutoUpdater::Step(const std::string& step) const { return m_hook == nullptr || m_hook->BeforeStep(step); }

std::string CAutoUpdater::Version(const std::string& name) const {
  return platform::FileVersionText(m_strAppDir / name);
}

bool CAutoUpdater::Connected() const { return !m_strBaseUrl.empty() && platform::HasNetworkConnection(m_strBaseUrl); }

bool CAutoUpdater::CheckAndUpdate() {
  // Stops before any file is touched: joined to an empty folder, the names below would be relative
  // and point into the current folder.
  if (m_strAppDir.empty()) return false;
  // Recover has to come first, since it restores from the ".bk" files that CleanLeftovers deletes.
  InstallTransaction::Recover(m_strAppDir, {kMainFile, kCoreFile});
  CleanLeftovers();
  m_bExeNeeded = m_bDllNeeded = m_bExeReplaced = m_bDllReplaced = m_bInProgress = m_bAttemptFailed = false;
  m_manifest.reset();

  const std::string exeVersion = Version(kMainFile);
  const std::string dllVersion = Version(kCoreFile);
  m_bExeNeeded = exeVersion.empty();
  m_bDllNeeded = dllVersion.empty();
  // A file without a version is repaired without asking the manifest.
  if (m_bExeNeeded || m_bDllNeeded) return DownloadAndReplace();

  // Both versions were just found, so a Finish from here to the comparison leaves the counter
  // alone and still lets the installed client start without a network or a readable manifest.
  if (!Connected()) return Finish();
  std::string url = m_strBaseUrl + kManifestFile;
  UpdateSession session = m_session;
  session.maxBodyBytes = kMaxManifestBytes;
  {
    auto request = OpenUpdateUrl(session, url);
    if (!request || !Step("manifest") || !SaveUrlToFile(*request, m_strAppDir / kManifestFile)) return Finish();
  }
  std::string text;
  if (!platform::ReadWholeFile(m_strAppDir / kManifestFile, text)) return Finish();
  m_manifest = ParseUpdateManifest(text);
  if (!m_manifest) return Finish();
  // Any difference counts, an older version on the server too.
  m_bExeNeeded = m_manifest->main.version != exeVersion;
  m_bDllNeeded = m_manifest->core.version != dllVersion;
  if (!m_bExeNeeded && !m_bDllNeeded) return true;
  return DownloadAndReplace();
}

// Over an unproven transport each needed file must have a digest; one that is not needed is not
// asked for it. A repair has no manifest, so both entries are null and it is refused here unless
// the transport is authenticated.
bool CAutoUpdater::TransportAllows() const {
  if (m_bAuthenticatedTransport) return true;
  const auto hasDigest = [this](bool needed, const ManifestEntry* entry) {
    return !needed || (entry != nullptr && entry->sha256.has_value());
  };
  return hasDigest(m_bExeNeeded, m_manifest ? &m_manifest->main : nullptr) &&
         hasDigest(m_bDllNeeded, m_manifest ? &m_manifest->core : nullptr);
}

bool CAutoUpdater::FetchFile(const std::string& name) {
  UpdateSession session = m_session;
  // Only the most any program weighs: a size the manifest gives is judged by
  // the package check, so a body of another size is a refused file.
  session.maxBodyBytes = kMaxFileBytes;
  std::string url = m_strBaseUrl + GzName(name);
  auto request = OpenUpdateUrl(session, url);
  return request && Step("download:" + name) && SaveUrlToFile(*request, m_strAppDir / GzName(name));
}

// Works from the flags and the manifest that CheckAndUpdate left. Until m_bInProgress is set, a
// failure returns through Finish without touching the counter or any backup.
bool CAutoUpdater::DownloadAndReplace() {
  if (!Connected() || !TransportAllows()) return Finish();
  struct Needed {
    const char* name;
    PackageExpectation expected;
  };
  std::vector<Needed> needed;
  for (const auto& [name, isNeeded, entry] :
       {std::tuple{kMainFile, m_bExeNeeded, m_manifest ? &m_manifest->main : nullptr},
        std::tuple{kCoreFile, m_bDllNeeded, m_manifest ? &m_manifest->core : nullptr}}) {
    if (!isNeeded) continue;
    auto expected = ExpectationOf(entry);
    if (!expected) return Finish();  // a manifest that describes no file
    needed.push_back({name, std::move(*expected)});
  }
  // A download that never arrived leaves the counter alone.
  for (const Needed& file : needed) {
    if (!FetchFile(file.name)) return Finish();
  }
  m_bInProgress = true;
  m_nRetry = ReadRetry();
  // Every new file is checked before anything is replaced; a refused one is
  // a failed attempt.
  InstallTransaction transaction(m_strAppDir, m_hook);
  for (const Needed& file : needed) {
    if (!transaction.UnpackGz(file.name, file.expected)) return Finish();
  }
  if (!transaction.Commit()) return Finish();
  // Commit replaces all needed files or none, so the flags can be copied as a whole.
  m_bExeReplaced = m_bExeNeeded;
  m_bDllReplaced = m_bDllNeeded;
  // Finish adds one to this, so a successful attempt stores 1, while a file refused after a stored
  // 4 makes it 5.
  m_nRetry = 0;
  return Finish();
}

bool CAutoUpdater::Finish() {
  if (m_bInProgress) {
    m_bAttemptFailed = m_bExeNeeded != m_bExeReplaced || m_bDllNeeded != m_bDllReplaced;
    WriteRetry(std::min(m_nRetry + 1, kMaxRetry));
    // After a rollback that worked there is no ".bk" left and these calls change nothing; they
    // give a rename that failed there a second try.
    if (m_bExeNeeded && !m_bExeReplaced) RestoreBackup(kMainFile);
    if (m_bDllNeeded && !m_bDllReplaced) RestoreBackup(kCoreFile);
  }
  return !Version(kMainFile).empty() && !Version(kCoreFile).empty();
}

bool CAutoUpdater::RestoreBackup(const std::string& name) {
  const fs::path backup = m_strAppDir / (name + ".bk");
  std::error_code ec;
  if (!fs::exists(backup, ec)) return false;
  fs::rename(backup, m_strAppDir / name, ec);
  return !ec;
}

void CAutoUpdater::CleanLeftovers() {
  std::error_code ec;
  fs::remove(m_strAppDir / kManifestFile, ec);
  for (const char* name : {kMainFile, kCoreFile}) {
    for (const char* suffix : {".gz", ".bk", ".uc"}) fs::remove(m_strAppDir / (std::string(name) + suffix), ec);
  }
  // Temporary files of a download or a counter write cut off mid-way.
  const std::string prefixes[] = {std::string(".") + kManifestFile + ".", "." + GzName(kMainFile) + ".",
                                  "." + GzName(kCoreFile) + ".", std::string(".") + kRetryFile + "."};
  for (const auto& entry : fs::directory_iterator(m_strAppDir, ec)) {
    const std::string file = entry.path().filename().string();
    for (const std::string& prefix : prefixes) {
      // A match at position 0 means the name starts with the prefix: ".retry.xml." plus any ending
      // goes, while "retry.xml" itself stays.
      if (file.rfind(prefix, 0) == 0 && entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
    }
  }
}

int CAutoUpdater::ReadRetry() const { return ReadRetryFile(m_strAppDir / kRetryFile); }

void CAutoUpdater::WriteRetry(int retry) {
  m_nRetry = retry;
  // A counter that cannot be written is not written; the client then sees
  // the old count.
  if (Step("retry")) WriteRetryFile(m_strAppDir / kRetryFile, retry);
}
