#include "CAutoUpdater.h"

#include <cstdio>
#include <cstring>

#include "CTarvoClientApp.h"
#include "platform/http/Url.h"
#include "platform/http/UrlStream.h"
#include "platform/net/Connectivity.h"
#include "platform/version/VersionNote.h"
#include "Start/shared/UpdateManifest.h"
#include "Start/shared/UpdateSettings.h"

namespace {

// What a compressed program may weigh at most.
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

bool IsGzipFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rbe");
  if (in == nullptr) return false;
  unsigned char magic[2] = {};
  const bool gzip = std::fread(magic, 1, 2, in) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
  std::fclose(in);
  return gzip;
}

}  // namespace

CAutoUpdater::CAutoUpdater(const std::atomic<bool>* cancel)
    : m_strMainFile(kMainFile),
      m_strCoreFile(kCoreFile),
      m_strAppDir(GetClientApp().m_strAppDir + "/"),
      m_strBaseUrl(UpdateBaseAddress()) {
  m_session.agent = "UpdateAgent";
  m_session.cancel = cancel;
  m_strLocalMainVersion = GetFileVersion(m_strAppDir + m_strMainFile);
  m_strLocalCoreVersion = GetFileVersion(m_strAppDir + m_strCoreFile);
}

std::string CAutoUpdater::GetFileVersion(const std::string& path) { return platform::FileVersionText(path); }

int CAutoUpdater::CheckUpdate() {
  if (!platform::SplitUrl(m_strBaseUrl) || !platform::HasNetworkConnection(m_strBaseUrl)) return 1;
  std::string url = m_strBaseUrl + kManifestFile;
  std::string text;
  {
    auto request = OpenUpdateUrl(m_session, url);
    if (!request) return 2;
    char buffer[kManifestBytes];
    while (text.size() < kManifestBytes) {
      const long got = request->Read(buffer, kManifestBytes - text.size());
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // The text ends at its first zero byte.
  text.resize(std::strlen(text.c_str()));
  const auto manifest = ParseUpdateManifest(text);
  if (!manifest) return 3;
  m_strServerMainVersion = manifest->main.version;
  m_strServerCoreVersion = manifest->core.version;
  return m_strServerMainVersion == m_strLocalMainVersion && m_strServerCoreVersion == m_strLocalCoreVersion ? 6 : 0;
}

int CAutoUpdater::DownloadFile(const std::string& name) {
  std::string url = m_strBaseUrl + GzName(name);
  UpdateSession session = m_session;
  session.maxBodyBytes = kMaxFileBytes;
  auto request = OpenUpdateUrl(session, url);
  if (!request) return 2;
  const std::string path = m_strAppDir + GzName(name);
  if (!SaveUrlToFile(*request, path)) return 4;
  // An answer that is not gzip data is not an update.
  if (IsGzipFile(path)) return 0;
  std::remove(path.c_str());
  return 4;
}

int CAutoUpdater::Download() {
  // Both files, whichever versions differ; the launcher fetches its own.
  if (const int result = DownloadFile(m_strMainFile); result != 0) return result;
  return DownloadFile(m_strCoreFile);
}
