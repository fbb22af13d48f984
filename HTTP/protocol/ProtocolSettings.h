#pragma once
// The protocol settings shared by every message builder: account and terminal
// identity, merchant identity, signing keys, server address, working date.
// They are read and written from several threads; every read returns a
// whole copy.
//
// The operator's values (server host, merchant ids, signing keys of the
// release and the test set; the ports of the application server, the card
// front-end and the payment gate when they are not the usual 9997, 5566 and
// 9998) come from the operator settings file
// "operator.xml" in the application folder, never from the sources. The file
// is read once, on the first use of any of those settings (or of
// ApplyTestSet/ApplyReleaseSet); LoadProtocolSettings reads it again. A file
// or value that is missing leaves the setting empty: nothing fails, but with
// an empty host no request connects and with an empty signing key every
// message is still signed and the peers reject it.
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
  // `beforeUse`, when given, runs before every read and write (it loads the
  // value from the operator settings on first use).
  explicit SharedText(std::string initial = {}, void (*beforeUse)() = nullptr)
      : beforeUse_(beforeUse), value_(std::move(initial)) {}
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const {
    Prepare();
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(std::string value) {
    Prepare();
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Stores `value` only while the setting is empty, in one step; returns the
  // text held afterwards.
  std::string SetIfEmpty(std::string value) {
    Prepare();
    std::lock_guard lock(mutex_);
    if (value_.empty()) value_ = std::move(value);
    return value_;
  }
  operator std::string() const { return Get(); }
  SharedText& operator=(std::string value) {
    Set(std::move(value));
    return *this;
  }

 private:
  friend class ProtocolSettingsLoader;
  void Prepare() const {
    if (beforeUse_ != nullptr) beforeUse_();
  }
  // Writes without running `beforeUse` (the loader itself).
  void Store(std::string value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

  void (*const beforeUse_)();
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
// The card front-end's port. Unlike the texts it does not load the operator's
// values on its own first use: read g_strSvrIP before it.
extern std::atomic<std::uint16_t> g_wSvrPort;
extern SharedText g_strMchnitid;
extern SharedText g_strMeroid;
extern SharedText g_strSignKey1;
extern SharedText g_strSignKey2;
extern SharedText g_strWorkDate;

// Reads the operator's values (server host, merchant ids and signing keys of
// both sets) and puts every setting back to its value at load, release set
// in force. The library reads "operator.xml" of the application folder by
// itself on first use; tests call this for their own folder or values.
void LoadProtocolSettings(const platform::OperatorSettings& operatorSettings);
void LoadProtocolSettings();

// Switch the merchant ids and signing keys as one set.
void ApplyTestSet();
void ApplyReleaseSet();

// Stores the logged-in user id and its 20-character right-aligned form. An id
// longer than 20 characters would break the fixed width of every card
// front-end message: it throws MyRunTimeError(3) and stores nothing.
void SetUserIdentity(const std::string& userid);
