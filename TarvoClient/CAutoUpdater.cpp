/*
 * Compares the installed program and library with the manifest on the update server and downloads
 * both compressed files. The constructor takes the local versions and the addresses once;
 * CheckUpdate and Download each fetch the manifest through ReadManifest, so a download does not
 * rest on an earlier check. DownloadFile saves one file, tries it with CheckUpdatePackage and
 * keeps only the compressed form.
 */
#include "CAutoUpdater.h"

#include <cstring>
#include <filesystem>

#include "CTarvoClientApp.h"
#include "platform/http/Url.h"
#include "platform/http/UrlStream.h"
#include "platform/net/Connectivity.h"
#include "platform/version/VersionNote.h"
#include "Start/shared/UpdatePackage.h"
#include "Start/shared/UpdateSettings.h"

namespace {

// What a compressed program may weigh at most.
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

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

int CAutoUpdater::ReadManifest(std::optional<UpdateManifest>& manifest) {
  std::string url = m_strBaseUrl + kManifestFile;
  std::string text;
  {
    // The inner block closes the request before the text is parsed.
    auto request = OpenUpdateUrl(m_session, url);
    if (!request) return 2;
    char buffer[kManifestBytes];
    while (text.size() < kManifestBytes) {
      // Asking only for the room left keeps `text` within kManifestBytes. A read error ends the
      // loop like the end of the body, and the parser judges what has arrived.
      const long got = request->Read(buffer, kManifestBytes - text.size());
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // The text ends at its first zero byte.
  text.resize(std::strlen(text.c_str()));
  manifest = ParseUpdateManifest(text);
  return manifest ? 0 : 3;
}

int CAutoUpdater::CheckUpdate() {
  if (!platform::SplitUrl(m_strBaseUrl) || !platform::HasNetworkConnection(m_strBaseUrl)) return 1;
  std::optional<UpdateManifest> manifest;
  if (const int result = ReadManifest(manifest); result != 0) return result;
  m_strServerMainVersion = manifest->main.version;
  m_strServerCoreVersion = manifest->core.version;
  return m_strServerMainVersion == m_strLocalMainVersion && m_strServerCoreVersion == m_strLocalCoreVersion ? 6 : 0;
}

int CAutoUpdater::DownloadFile(const std::string& name, const ManifestEntry& entry) {
  // Judged as the launcher will judge it: what it would refuse is no update.
  const auto expected = ExpectationOf(&entry);
  // Nothing has been fetched yet: 4 stands here for a malformed size or digest, or for a missing
  // digest when the base address is not https.
  if (!expected || (!TransportProvesOrigin(m_strBaseUrl) && !expected->sha256)) return 4;
  std::string url = m_strBaseUrl + GzName(name);
  // A copy, so that the size limit holds for this transfer and not for the manifest requests that
  // use m_session.
  UpdateSession session = m_session;
  session.maxBodyBytes = kMaxFileBytes;
  auto request = OpenUpdateUrl(session, url);
  if (!request) return 2;
  const std::filesystem::path gz = m_strAppDir + GzName(name);
  if (!SaveUrlToFile(*request, gz)) return 4;
  const std::filesystem::path unpacked = m_strAppDir + name + ".uc";
  const bool accepted = CheckUpdatePackage(gz, unpacked, *expected) == PackageVerdict::Accepted;
  std::error_code ec;
  // The unpacked file only served the check, so it goes even when the package was accepted.
  std::filesystem::remove(unpacked, ec);
  if (accepted) return 0;
  std::filesystem::remove(gz, ec);
  return 4;
}

int CAutoUpdater::Download() {
  // Each file is judged by the manifest the server gives now.
  std::optional<UpdateManifest> manifest;
  // A manifest that does not parse is 3 from ReadManifest but 4 here, as Download has no result 3.
  if (const int result = ReadManifest(manifest); result != 0) return result == 2 ? 2 : 4;
  // Both files, whichever versions differ; the launcher fetches its own.
  if (const int result = DownloadFile(m_strMainFile, manifest->main); result != 0) return result;
  return DownloadFile(m_strCoreFile, manifest->core);
}
