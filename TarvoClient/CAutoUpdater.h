#pragma once
// The client's update checker: the installed versions of the program and the
// library, whether the update server publishes other ones, and the download
// of both compressed files for the launcher. It never replaces a file: the
// launcher puts updates in place. Construct it on any thread; use it on one.
#include <atomic>
#include <optional>
#include <string>

#include "Start/shared/UpdateManifest.h"
#include "Start/shared/UpdateUrl.h"

class CAutoUpdater {
 public:
  // The most of the manifest that is read and parsed.
  static constexpr std::size_t kManifestBytes = 4095;

  // Reads the local versions from the application folder. `cancel`, when
  // given, ends a check or download under way as soon as it turns true; it
  // must outlive the object.
  explicit CAutoUpdater(const std::atomic<bool>* cancel = nullptr);
  virtual ~CAutoUpdater() = default;

  // "%d.%d.%d.%d" of the file's version note; "" when it has none (a missing
  // file included).
  static std::string GetFileVersion(const std::string& path);

  // 0: the manifest was read and one of its versions differs from the local
  // one; 1: no update address, or no network connection; 2: the manifest
  // could not be fetched (no answer, or not a success); 3: empty, not XML, or
  // without main/new or core/new; 6: both equal. Shows nothing, throws
  // nothing.
  int CheckUpdate();

  // Reads the manifest again and fetches both compressed files into the
  // application folder, each checked as the launcher checks it (size,
  // digest, whole gzip stream, version note: CheckUpdatePackage). 0: both
  // saved and accepted; 2: an address could not be opened (not a success);
  // 4: the manifest does not parse, a file could not be written, the
  // transfer broke off, or a file was refused (and is removed).
  int Download();

  const std::string& LocalMainVersion() const { return m_strLocalMainVersion; }
  const std::string& LocalCoreVersion() const { return m_strLocalCoreVersion; }

 private:
  // 0, 2 or 3 as CheckUpdate; `manifest` is set on 0.
  int ReadManifest(std::optional<UpdateManifest>& manifest);
  int DownloadFile(const std::string& name, const ManifestEntry& entry);

  std::string m_strLocalMainVersion;
  std::string m_strLocalCoreVersion;
  std::string m_strServerMainVersion;
  std::string m_strServerCoreVersion;
  std::string m_strMainFile;
  std::string m_strCoreFile;
  std::string m_strAppDir;
  std::string m_strBaseUrl;
  UpdateSession m_session;
};
