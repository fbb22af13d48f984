#include "city/CityLibrary.h"

#include "city/CommCity.h"
#include "city/DiagnosticRecords.h"
#include "city/RecordThreads.h"
#include "city/SocketComm.h"
#include "platform/fs/AppFolder.h"
#include "terminal/ErrorText.h"

SharedText g_strAppDir;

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
}

void LibraryExit() {
  g_SocketComm.Abort();
  StopRecordThreads();
  CloseServerSocket();
  SetCardSystemCodeSource({});
  g_CurrentCity.reset();
  g_strAppDir = std::string();
}
