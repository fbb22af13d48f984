#pragma once
// The client's update checker: the installed versions of the program and the
// library, and whether the update server publishes other ones. It never
// replaces a file. Construct it on the UI thread; CheckUpdate may then run on
// any one thread.
#include <string>

class CAutoUpdater {
 public:
  // The manifest beside the update files.
  static constexpr const char* kManifest = "updatei.xml";
  // The most of the manifest that is read and parsed.
  static constexpr std::size_t kManifestBytes = 4095;

  // Reads the local versions from the application folder; the base address
  // is the operator's web site followed by "driver/client/".
  CAutoUpdater();
  virtual ~CAutoUpdater() = default;

  // "%d.%d.%d.%d" of the file's version note; "" when it has none (a missing
  // file included).
  static std::string GetFileVersion(const std::string& path);

  // 0: the manifest was read and one of its versions differs from the local
  // one; 1: no usable update address; 2: the manifest could not be fetched;
  // 3: empty, not XML, or without main/new or core/new; 6: both equal. Shows
  // nothing, throws nothing.
  int CheckUpdate();

  const std::string& LocalMainVersion() const { return m_strLocalMainVersion; }
  const std::string& LocalCoreVersion() const { return m_strLocalCoreVersion; }

 private:
  std::string m_strLocalMainVersion;
  std::string m_strLocalCoreVersion;
  std::string m_strServerMainVersion;
  std::string m_strServerCoreVersion;
  std::string m_strMainFile;
  std::string m_strCoreFile;
  std::string m_strAppDir;
  std::string m_strBaseUrl;
};
