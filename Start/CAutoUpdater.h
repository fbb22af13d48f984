#pragma once
// The launcher's updater (the client has a class of its own of the same
// name): compares the versions of the client program and the library with
// the update manifest, fetches, checks and puts in place what differs, all or
// nothing, and keeps the update-attempt counter "retry.xml" for the client.
// One object per run, on one thread.
#include <filesystem>
#include <optional>
#include <string>

#include "Start/shared/UpdateManifest.h"
#include "Start/shared/UpdateUrl.h"

class UpdateStepHook;

class CAutoUpdater {
 public:
  struct Options {
    // The application folder; empty: the folder of the running program.
    std::filesystem::path appFolder;
    // The update base address; empty: the setting (UpdateBaseAddress).
    std::string baseAddress;
    // Whether the transport itself proves where the files come from. By
    // default an https base address (peers always verified) does; over plain
    // http a file is taken only with its digest from the manifest.
    std::optional<bool> authenticatedTransport;
    platform::HttpTimeouts timeouts;
    UpdateStepHook* hook = nullptr;
  };

  CAutoUpdater();
  explicit CAutoUpdater(Options options);
  virtual ~CAutoUpdater();
  CAutoUpdater(const CAutoUpdater&) = delete;
  CAutoUpdater& operator=(const CAutoUpdater&) = delete;

  // Repairs what an earlier run left, cleans leftovers, decides what to
  // update and updates it. True when the client may be started: both files
  // carry a version.
  bool CheckAndUpdate();
  // Fetches and checks every needed file, then puts them in place; returns
  // Finish's result.
  bool DownloadAndReplace();
  // Books an attempt that got past its downloads in the counter and puts
  // back what was not replaced. True when both files carry a version.
  bool Finish();
  // Deletes "updatei.xml" and the ".gz", ".bk" and ".uc" files of both files
  // (and the temporary files of an interrupted download or counter write).
  void CleanLeftovers();
  int ReadRetry() const;
  void WriteRetry(int retry);

  // The application folder; empty when it could not be resolved.
  const std::filesystem::path& AppFolder() const { return m_strAppDir; }
  // Whether files are taken without a digest (see Options).
  bool AuthenticatedTransport() const { return m_bAuthenticatedTransport; }
  // What the last CheckAndUpdate decided and did.
  bool ExeNeeded() const { return m_bExeNeeded; }
  bool DllNeeded() const { return m_bDllNeeded; }
  bool ExeReplaced() const { return m_bExeReplaced; }
  bool DllReplaced() const { return m_bDllReplaced; }
  // An attempt got past its downloads and failed (a file refused, or not put
  // in place): the counter grew and the old files stayed.
  bool AttemptFailed() const { return m_bAttemptFailed; }

 private:
  bool Connected() const;
  // False when a needed file could not be proven to come from the update
  // server: a plain http transport and no digest for it.
  bool TransportAllows() const;
  // Fetches name + ".gz" into the application folder.
  bool FetchFile(const std::string& name);
  bool RestoreBackup(const std::string& name);
  std::string Version(const std::string& name) const;
  bool Step(const std::string& step) const;

  UpdateSession m_session;
  std::string m_strBaseUrl;
  bool m_bExeNeeded = false;
  bool m_bDllNeeded = false;
  bool m_bExeReplaced = false;
  bool m_bDllReplaced = false;
  bool m_bInProgress = false;
  bool m_bAttemptFailed = false;
  int m_nRetry = 0;
  std::filesystem::path m_strAppDir;
  bool m_bAuthenticatedTransport = false;
  UpdateStepHook* m_hook = nullptr;
  std::optional<UpdateManifest> m_manifest;
};
