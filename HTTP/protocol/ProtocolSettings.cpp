/*
 * Holds the settings shared by the whole process and fills them from the operator's file. The
 * first Get or Set of a hooked setting runs EnsureOperatorValuesLoaded, which loads the file once
 * and has ProtocolSettingsLoader store the values. The loader writes with Store because Set would
 * run the hook again inside the load that is still under way. Both merchant sets stay in memory,
 * so ApplyTestSet and ApplyReleaseSet switch without reading the file again.
 */
#include "protocol/ProtocolSettings.h"


#include "platform/settings/OperatorSettings.h"
#include "platform/text/Gbk.h"
#include "terminal/MyRunTimeError.h"

namespace {

// Declared early because the settings below take its address, while its definition needs the
// loader, which in turn writes those settings.
void EnsureOperatorValuesLoaded();

// The merchant ids and signing keys that StrTest/StrRelease switch between.
struct MerchantSet {
  std::string mchnitid;
  std::string meroid;
  std::string signKey1;
  std::string signKey2;
};

// The ports given here stay in force when the file has no valid port; the host and both merchant
// sets default to empty.
struct OperatorValues {
  std::string svrIp;
  std::string appPort = "9997/";  // with its trailing "/"
  std::uint16_t svrPort = 5566;
  std::string payPort = "9998/";  // with its trailing "/"
  MerchantSet release;
  MerchantSet test;
};

// If the load throws, the flag stays unset and the next use tries again.
std::once_flag g_loadOnce;
// Guards the two sets below and makes whole-set writes run one after another. It is taken before
// the lock of a single setting.
std::mutex g_setsMutex;
MerchantSet g_releaseSet;
MerchantSet g_testSet;

}  // namespace

SharedText g_strUserid;
SharedText g_strProxyoid;
SharedText g_strPwdHash;
SharedText g_strPosid;
SharedText g_strPosData;
SharedText g_strDllVer;
SharedText g_strSvrIP({}, &EnsureOperatorValuesLoaded);
SharedText g_strAppPort("9997/", &EnsureOperatorValuesLoaded);
SharedText g_strPayPort("9998/", &EnsureOperatorValuesLoaded);
SharedText g_strProxyPath("proxyn/");
std::atomic<std::uint16_t> g_wSvrPort{5566};
SharedText g_strMchnitid({}, &EnsureOperatorValuesLoaded);
SharedText g_strMeroid({}, &EnsureOperatorValuesLoaded);
SharedText g_strSignKey1({}, &EnsureOperatorValuesLoaded);
SharedText g_strSignKey2({}, &EnsureOperatorValuesLoaded);
SharedText g_strWorkDate;

// Writes the operator's values without running the first-use hook.
class ProtocolSettingsLoader {
 public:
  static void Apply(const OperatorValues& values) {
    std::lock_guard lock(g_setsMutex);
    g_releaseSet = values.release;
    g_testSet = values.test;
    g_strSvrIP.Store(values.svrIp);
    g_strAppPort.Store(values.appPort);
    g_wSvrPort.store(values.svrPort);
    g_strPayPort.Store(values.payPort);
    ApplySet(values.release);
  }
  // The caller must hold g_setsMutex. It is not recursive, so this function must not lock it
  // itself.
  static void ApplySet(const MerchantSet& set) {
    g_strMchnitid.Store(set.mchnitid);
    g_strMeroid.Store(set.meroid);
    g_strSignKey1.Store(set.signKey1);
    g_strSignKey2.Store(set.signKey2);
  }
};

namespace {

// A port setting ("AppServerPort", "FrontEndPort", "PayGatePort") when it
// is a port number, else 0.
unsigned long PortFrom(const platform::OperatorSettings& settings, const char* key) {
  const std::string port = settings.GetOr(key, {});
  // Testing for one to five digits first means stoul cannot throw. "70000" passes this test but
  // fails the 65535 limit, and "0" counts as not set.
  const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(port) > 65535) return 0;
  return std::stoul(port);
}

OperatorValues ReadOperatorValues(const platform::OperatorSettings& settings) {
  // Values are stored as UTF-8; the library's texts are GBK.
  const auto value = [&settings](const char* key) { return platform::Utf8ToGbk(settings.GetOr(key, {})); };
  OperatorValues values;
  values.svrIp = value("AppServerHost");
  if (const unsigned long port = PortFrom(settings, "AppServerPort"); port != 0) {
    // Rebuilding the text from the number drops leading zeros: "08080" becomes "8080/".
    values.appPort = std::to_string(port) + "/";
  }
  if (const unsigned long port = PortFrom(settings, "FrontEndPort"); port != 0) {
    values.svrPort = static_cast<std::uint16_t>(port);
  }
  if (const unsigned long port = PortFrom(settings, "PayGatePort"); port != 0) {
    values.payPort = std::to_string(port) + "/";
  }
  // The values must follow the member order of MerchantSet; all are strings, so a swapped pair
  // would still compile.
  values.release = {value("MchnitidRelease"), value("MeroidRelease"), value("SignKey1Release"),
                    value("SignKey2Release")};
  values.test = {value("MchnitidTest"), value("MeroidTest"), value("SignKey1Test"), value("SignKey2Test")};
  return values;
}

OperatorValues ReadOperatorFile() { return ReadOperatorValues(platform::OperatorSettings::LoadFromApplicationFolder()); }

void EnsureOperatorValuesLoaded() {
  std::call_once(g_loadOnce, [] { ProtocolSettingsLoader::Apply(ReadOperatorFile()); });
}

}  // namespace

void LoadProtocolSettings(const platform::OperatorSettings& operatorSettings) {
  // Marks the first-use load as done (or waits for one under way), so it
  // cannot overwrite what is set here.
  std::call_once(g_loadOnce, [] {});
  g_strUserid.Set({});
  g_strProxyoid.Set({});
  g_strPwdHash.Set({});
  g_strPosid.Set({});
  g_strPosData.Set({});
  g_strDllVer.Set({});
  // Set runs the load hook, which returns at once because the flag was used up above.
  g_strAppPort.Set("9997/");
  g_strPayPort.Set("9998/");
  g_strProxyPath.Set("proxyn/");
  g_wSvrPort.store(5566);
  g_strWorkDate.Set({});
  ProtocolSettingsLoader::Apply(ReadOperatorValues(operatorSettings));
}

void LoadProtocolSettings() { LoadProtocolSettings(platform::OperatorSettings::LoadFromApplicationFolder()); }

void ApplyTestSet() {
  // Must come before the lock: the load takes g_setsMutex itself and would deadlock under it.
  // Without the load the set could still be empty.
  EnsureOperatorValuesLoaded();
  std::lock_guard lock(g_setsMutex);
  ProtocolSettingsLoader::ApplySet(g_testSet);
}

void ApplyReleaseSet() {
  EnsureOperatorValuesLoaded();
  std::lock_guard lock(g_setsMutex);
  ProtocolSettingsLoader::ApplySet(g_releaseSet);
}

void SetUserIdentity(const std::string& userid) {
  constexpr std::size_t kWidth = 20;
  // Checked before either store, so the id and its padded form stay a pair.
  if (userid.size() > kWidth) throw MyRunTimeError(3);
  g_strUserid.Set(userid);
  // An id of 3 characters gets 17 blanks in front, one of 20 gets none.
  g_strProxyoid.Set(std::string(kWidth - userid.size(), ' ') + userid);
}
