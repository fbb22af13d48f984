#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/OperatorSettings.h"
#include "protocol/ProtocolSettings.h"
#include "support/TestAppFolder.h"
#include "terminal/MyRunTimeError.h"

namespace {

struct MerchantValues {
  std::string mchnitid, meroid, key1, key2;
  bool operator==(const MerchantValues&) const = default;
};

void PrintTo(const MerchantValues& v, std::ostream* os) {
  *os << "{" << v.mchnitid << ", " << v.meroid << ", " << v.key1 << ", " << v.key2 << "}";
}

MerchantValues Current() {
  return {g_strMchnitid.Get(), g_strMeroid.Get(), g_strSignKey1.Get(), g_strSignKey2.Get()};
}

MerchantValues FromFile(const platform::OperatorSettings& settings, const std::string& set) {
  return {settings.GetOr("Mchnitid" + set, "?"), settings.GetOr("Meroid" + set, "?"),
          settings.GetOr("SignKey1" + set, "?"), settings.GetOr("SignKey2" + set, "?")};
}

void WriteOperatorFile(const testing_support::TestAppFolder& folder, const std::string& elements) {
  std::ofstream(folder / "operator.xml") << "<?xml version=\"1.0\"?>\n<operator>" << elements << "</operator>";
}

class ProtocolSettingsTest : public testing::Test {
 protected:
  void SetUp() override { LoadProtocolSettings(); }
  testing_support::TestAppFolder folder_;
};

TEST_F(ProtocolSettingsTest, StartWithTheLoadTimeValuesAndTheReleaseSet) {
  const auto sample = platform::OperatorSettings::LoadFromApplicationFolder();
  EXPECT_EQ(g_strAppPort.Get(), "9997/");
  EXPECT_EQ(g_strPayPort.Get(), "9998/");
  EXPECT_EQ(g_strProxyPath.Get(), "proxyn/");
  EXPECT_EQ(g_wSvrPort.load(), 5566);
  EXPECT_EQ(g_strSvrIP.Get(), sample.GetOr("AppServerHost", "?"));
  EXPECT_EQ(Current(), FromFile(sample, "Release"));
  for (const SharedText* empty : {&g_strUserid, &g_strProxyoid, &g_strPwdHash, &g_strPosid, &g_strPosData,
                                  &g_strDllVer, &g_strWorkDate}) {
    EXPECT_EQ(empty->Get(), "");
  }
}

TEST_F(ProtocolSettingsTest, SwitchBetweenTheTestAndTheReleaseSet) {
  const auto sample = platform::OperatorSettings::LoadFromApplicationFolder();
  const std::string host = g_strSvrIP.Get();
  ASSERT_NE(FromFile(sample, "Test"), FromFile(sample, "Release"));
  ApplyTestSet();
  EXPECT_EQ(Current(), FromFile(sample, "Test"));
  EXPECT_EQ(g_strSvrIP.Get(), host);  // the same in both sets
  ApplyReleaseSet();
  EXPECT_EQ(Current(), FromFile(sample, "Release"));
}

TEST_F(ProtocolSettingsTest, OperatorValuesComeFromTheFile) {
  WriteOperatorFile(folder_,
                    "<AppServerHost>app.example.test</AppServerHost>"
                    "<MchnitidRelease>r1</MchnitidRelease><MeroidRelease>r2</MeroidRelease>"
                    "<SignKey1Release>r3</SignKey1Release><SignKey2Release>r4</SignKey2Release>"
                    "<MchnitidTest>t1</MchnitidTest><MeroidTest>t2</MeroidTest>"
                    "<SignKey1Test>t3</SignKey1Test><SignKey2Test>t4</SignKey2Test>");
  LoadProtocolSettings();
  EXPECT_EQ(g_strSvrIP.Get(), "app.example.test");
  EXPECT_EQ(Current(), (MerchantValues{"r1", "r2", "r3", "r4"}));
  ApplyTestSet();
  EXPECT_EQ(Current(), (MerchantValues{"t1", "t2", "t3", "t4"}));
  ApplyReleaseSet();
  EXPECT_EQ(Current(), (MerchantValues{"r1", "r2", "r3", "r4"}));
}

TEST_F(ProtocolSettingsTest, MissingValuesStayEmptyWithoutFailing) {
  WriteOperatorFile(folder_, "<AppServerHost>h</AppServerHost><SignKey1Test>t3</SignKey1Test>");
  LoadProtocolSettings();
  EXPECT_EQ(g_strSvrIP.Get(), "h");
  EXPECT_EQ(Current(), (MerchantValues{}));
  ApplyTestSet();
  EXPECT_EQ(Current(), (MerchantValues{"", "", "t3", ""}));

  std::filesystem::remove(folder_ / "operator.xml");
  LoadProtocolSettings();
  EXPECT_EQ(g_strSvrIP.Get(), "");
  ApplyTestSet();
  EXPECT_EQ(Current(), (MerchantValues{}));
  EXPECT_EQ(g_strAppPort.Get(), "9997/");
}

TEST_F(ProtocolSettingsTest, PortsComeFromTheFileWhenTheyArePorts) {
  struct Case {
    std::string elements;
    std::string appPort;
    std::uint16_t frontEndPort;
    std::string payPort;
  };
  const std::vector<Case> cases = {
      {"<AppServerPort>40123</AppServerPort><FrontEndPort>40124</FrontEndPort><PayGatePort>40125</PayGatePort>",
       "40123/", 40124, "40125/"},
      {"<AppServerPort>65535</AppServerPort><FrontEndPort>65535</FrontEndPort><PayGatePort>1</PayGatePort>",
       "65535/", 65535, "1/"},
      {"<AppServerPort>65536</AppServerPort><FrontEndPort>70000</FrontEndPort><PayGatePort>65536</PayGatePort>",
       "9997/", 5566, "9998/"},
      {"<AppServerPort>0</AppServerPort><FrontEndPort>0</FrontEndPort><PayGatePort>0</PayGatePort>", "9997/", 5566,
       "9998/"},
      {"<AppServerPort>80/../x</AppServerPort><FrontEndPort>-1</FrontEndPort><PayGatePort>9x</PayGatePort>", "9997/",
       5566, "9998/"},
      {"<AppServerPort></AppServerPort><FrontEndPort></FrontEndPort><PayGatePort></PayGatePort>", "9997/", 5566,
       "9998/"},
      {"", "9997/", 5566, "9998/"},
  };
  for (const Case& c : cases) {
    g_strPayPort = "2/";
    WriteOperatorFile(folder_, "<AppServerHost>h</AppServerHost>" + c.elements);
    LoadProtocolSettings();
    EXPECT_EQ(g_strAppPort.Get(), c.appPort) << c.elements;
    EXPECT_EQ(g_wSvrPort.load(), c.frontEndPort) << c.elements;
    EXPECT_EQ(g_strPayPort.Get(), c.payPort) << c.elements;
  }
}

TEST_F(ProtocolSettingsTest, LoadingPutsEverySettingBack) {
  SetUserIdentity("u1");
  g_strPwdHash = "hash";
  g_strPosid = "123456789012";
  g_strAppPort = "1/";
  g_wSvrPort = 1;
  g_strWorkDate = "20250101";
  ApplyTestSet();
  LoadProtocolSettings();
  EXPECT_EQ(g_strUserid.Get(), "");
  EXPECT_EQ(g_strProxyoid.Get(), "");
  EXPECT_EQ(g_strPwdHash.Get(), "");
  EXPECT_EQ(g_strPosid.Get(), "");
  EXPECT_EQ(g_strAppPort.Get(), "9997/");
  EXPECT_EQ(g_wSvrPort.load(), 5566);
  EXPECT_EQ(g_strWorkDate.Get(), "");
  EXPECT_EQ(Current(), FromFile(platform::OperatorSettings::LoadFromApplicationFolder(), "Release"));
}

TEST_F(ProtocolSettingsTest, UserIdIsRightAlignedInTwentyCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12345678", std::string(12, ' ') + "12345678"},
      {"12345678901234567890", "12345678901234567890"},
      {"1", std::string(19, ' ') + "1"},
      {"", std::string(20, ' ')},
  };
  for (const auto& [userid, proxyoid] : cases) {
    SetUserIdentity(userid);
    EXPECT_EQ(g_strUserid.Get(), userid);
    EXPECT_EQ(g_strProxyoid.Get(), proxyoid) << userid;
  }
}

TEST_F(ProtocolSettingsTest, UserIdLongerThanTwentyIsRefusedAndNothingStored) {
  SetUserIdentity("12345678");
  EXPECT_THROW(SetUserIdentity("123456789012345678901"), MyRunTimeError);
  EXPECT_EQ(g_strUserid.Get(), "12345678");
  EXPECT_EQ(g_strProxyoid.Get(), std::string(12, ' ') + "12345678");
}

TEST(SharedText, SetIfEmptyFillsOnlyAnEmptyValue) {
  SharedText text;
  EXPECT_EQ(text.SetIfEmpty("a"), "a");
  EXPECT_EQ(text.SetIfEmpty("b"), "a");
  text = "";
  EXPECT_EQ(text.SetIfEmpty("c"), "c");
  EXPECT_EQ(static_cast<std::string>(text), "c");
}

TEST_F(ProtocolSettingsTest, ReadersSeeWholeValuesWhileOthersWrite) {
  const MerchantValues release = Current();
  ApplyTestSet();
  const MerchantValues test = Current();
  ApplyReleaseSet();
  const std::string idA = "12345678", idB = "abcdefghijklmnopqrst";
  const std::string longPos(256, 'D');

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) (i % 2 ? ApplyTestSet : ApplyReleaseSet)();
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 2000; ++i) {
      SetUserIdentity(i % 2 ? idA : idB);
      g_strPosData = i % 2 ? longPos : std::string("short");
    }
  });
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const std::string mchnitid = g_strMchnitid.Get();
        if (mchnitid != release.mchnitid && mchnitid != test.mchnitid) ++bad;
        const std::string key = g_strSignKey1.Get();
        if (key != release.key1 && key != test.key1) ++bad;
        const std::string proxyoid = g_strProxyoid.Get();
        if (!proxyoid.empty() && proxyoid.size() != 20) ++bad;
        const std::string pos = g_strPosData.Get();
        if (!pos.empty() && pos != longPos && pos != "short") ++bad;
      }
    });
  }
  threads[0].join();
  threads[1].join();
  stop = true;
  for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(bad.load(), 0);
}

// A program never calls LoadProtocolSettings: the first use reads the file of
// its application folder. Run in a fresh process so nothing is loaded yet.
TEST(ProtocolSettingsFirstUse, ReadsTheOperatorFileAndKeepsWhatWasSetBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = false;
        {
          testing_support::TestAppFolder folder;
          WriteOperatorFile(folder,
                            "<AppServerHost>first.example.test</AppServerHost><SignKey1Release>k1</SignKey1Release>"
                            "<MchnitidTest>t1</MchnitidTest>");
          g_strPwdHash = "typed before any request";
          ok = g_strSignKey1.Get() == "k1" && g_strSvrIP.Get() == "first.example.test" &&
               g_strPwdHash.Get() == "typed before any request" && g_strAppPort.Get() == "9997/";
          ApplyTestSet();
          ok = ok && g_strMchnitid.Get() == "t1";
        }
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ProtocolSettingsFirstUse, ASettingWrittenFirstIsNotOverwrittenByTheLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = false;
        {
          testing_support::TestAppFolder folder;
          g_strSvrIP = "set.by.caller";  // loads first, then writes
          ok = g_strSvrIP.Get() == "set.by.caller";
        }
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Merchant ids, signing keys and cipher keys live only in the operator file.
TEST(OperatorValues, AppearInNoLibrarySource) {
  const auto sample = platform::OperatorSettings::Load(testing_support::SampleOperatorSettings());
  std::vector<std::string> secrets;
  for (const char* name : {"MchnitidRelease", "MeroidRelease", "SignKey1Release", "SignKey2Release", "MchnitidTest",
                           "MeroidTest", "SignKey1Test", "SignKey2Test", "RecordCipherKey", "RecordCipherIv"}) {
    const auto value = sample.Get(name);
    ASSERT_TRUE(value && !value->empty()) << name;
    secrets.push_back(*value);
    std::string lower = *value;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    secrets.push_back(lower);
  }
  const std::filesystem::path root(TARVO_SOURCE_DIR);
  for (const char* folder : {"HTTP", "platform"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
