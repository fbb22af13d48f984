#include "city/CityLibrary.h"

#include <atomic>

#include "city/CommCity.h"
#include "city/DiagnosticRecords.h"
#include "city/RecordThreads.h"
#include "city/SocketComm.h"
#include "platform/fs/AppFolder.h"
#include "terminal/ErrorText.h"

SharedText g_strAppDir;

namespace {

// Set between LibraryInit and LibraryExit.
std::atomic<bool> g_initialised{false};

// The library while it is loaded: a function-local static, made on the first
// export, so its destructor runs before the destructors of the statics it
// relies on (those were all made earlier).
struct LoadedLibrary {
  LoadedLibrary() {
    if (!g_initialised.load()) LibraryInit();
  }
  ~LoadedLibrary() { LibraryExit(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
};

}  // namespace

std::string GetAppDir() { return g_strAppDir.Get(); }

void InitAppDir() {
  try {
    g_strAppDir = platform::ApplicationFolder().string();
  } catch (const std::exception&) {
    g_strAppDir = std::string();
  }
}

void LibraryInit() {
  InitAppDir();
  ResetLogCounter();
  g_SocketComm.ClearAbort();
  g_SocketComm.m_nTimeOut = 20;
  AllowRecordThreads();
  g_CurrentCity = std::make_unique<CommCity>();
  SetCardSystemCodeSource([] { return g_CurrentCity ? g_CurrentCity->m_Yktno : std::string(); });
  g_initialised = true;
}

void LibraryExit() {
  g_initialised = false;
  g_SocketComm.Abort();
  StopRecordThreads();
  CloseServerSocket();
  SetCardSystemCodeSource({});
  g_CurrentCity.reset();
  g_strAppDir = std::string();
}

void EnsureLibraryLoaded() { static LoadedLibrary library; }
