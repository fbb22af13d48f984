#pragma once
// The protocol settings shared by every message builder: account and terminal
// identity, merchant identity, signing keys, server address, working date.
// They are read and written from several threads; every read returns a
// whole copy.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {
class OperatorSettings;
}

// A text setting shared between threads.
class SharedText {
 public:
  explicit SharedText(std::string initial = {}) : value_(std::move(initial)) {}
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  operator std::string() const { return Get(); }
  SharedText& operator=(std::string value) {
    Set(std::move(value));
    return *this;
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

extern SharedText g_strUserid;
extern SharedText g_strProxyoid;
extern SharedText g_strPwdHash;
extern SharedText g_strPosid;
extern SharedText g_strPosData;
extern SharedText g_strDllVer;
extern SharedText g_strSvrIP;
extern SharedText g_strAppPort;
extern SharedText g_strPayPort;
extern SharedText g_strProxyPath;
extern std::atomic<std::uint16_t> g_wSvrPort;
extern SharedText g_strMchnitid;
extern SharedText g_strMeroid;
extern SharedText g_strSignKey1;
extern SharedText g_strSignKey2;
extern SharedText g_strWorkDate;

// Reads the operator's values (server host, merchant ids and signing keys of
// both sets) and puts every setting back to its value at load, release set
// in force. The library does this once when it is loaded, from "operator.xml"
// in the application folder; tests call it again for their own folder.
void LoadProtocolSettings(const platform::OperatorSettings& operatorSettings);
void LoadProtocolSettings();

// Switch the merchant ids and signing keys as one set.
void ApplyTestSet();
void ApplyReleaseSet();

// Stores the logged-in user id and its 20-character right-aligned form.
void SetUserIdentity(const std::string& userid);
