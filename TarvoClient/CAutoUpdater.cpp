#include "CAutoUpdater.h"

#include <pugixml.hpp>

#include <cstring>

#include "CTarvoClientApp.h"
#include "OperatorSite.h"
#include "platform/http/HttpFetch.h"
#include "platform/version/VersionNote.h"

namespace {

// The deliverables the manifest versions stand for, by their names here.
constexpr const char* kMainFile = "TarvoClient";
constexpr const char* kCoreFile = "libHTTP.so";

bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

CAutoUpdater::CAutoUpdater()
    : m_strMainFile(kMainFile),
      m_strCoreFile(kCoreFile),
      m_strAppDir(GetClientApp().m_strAppDir + "/"),
      m_strBaseUrl(OperatorPage("driver/client/")) {
  m_strLocalMainVersion = GetFileVersion(m_strAppDir + m_strMainFile);
  m_strLocalCoreVersion = GetFileVersion(m_strAppDir + m_strCoreFile);
}

std::string CAutoUpdater::GetFileVersion(const std::string& path) { return platform::FileVersionText(path); }

int CAutoUpdater::CheckUpdate() {
  if (!IsWebAddress(m_strBaseUrl)) return 1;
  platform::HttpFetchRequest request;
  request.url = m_strBaseUrl + kManifest;
  request.userAgent = "UpdateAgent";
  std::string text;
  const platform::HttpFetchResult result = platform::HttpFetch(request, {}, [&text](std::string_view piece) {
    text.append(piece.substr(0, kManifestBytes - text.size()));
    return text.size() < kManifestBytes;
  });
  if (!result.answered) return 2;
  // The text ends at its first zero byte.
  text.resize(std::strlen(text.c_str()));
  if (text.empty()) return 3;
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return 3;
  const pugi::xml_node main = doc.child("main").child("new");
  if (!main) return 3;
  m_strServerMainVersion = main.text().get();
  const pugi::xml_node core = doc.child("core").child("new");
  if (!core) return 3;
  m_strServerCoreVersion = core.text().get();
  return m_strServerMainVersion == m_strLocalMainVersion && m_strServerCoreVersion == m_strLocalCoreVersion ? 6 : 0;
}
