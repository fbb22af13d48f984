/*
 * Checks how BuildRequestUrl turns an action name or a whole address into scheme, host, port and
 * path, without any server. The fixture creates an application folder and loads the protocol
 * settings and the scheme, which end up in global state that the function reads when it is called.
 * Tests change those globals, or load the scheme again, and then call it. An address that cannot
 * be split shows as zero and empty components together with one line on standard output.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/AppFolder.h"
#include "platform/settings/OperatorSettings.h"
#include "protocol/AppServerTransport.h"
#include "protocol/ProtocolSettings.h"
#include "support/TestAppFolder.h"

namespace {

class BuildRequestUrlTest : public ::testing::Test {
 protected:
  // folder_ is a member, so it exists before this body loads the settings. The loading also
  // matters between tests: one test sets the port to 8080, and a later one expects 9997 again.
  BuildRequestUrlTest() {
    LoadProtocolSettings();
    LoadAppServerScheme(platform::OperatorSettings::LoadFromApplicationFolder());
  }
  testing_support::TestAppFolder folder_;
};

struct SplitCase {
  const char* action;
  int scheme;
  const char* host;
  std::uint16_t port;
  const char* path;
};

// An action name is joined to the configured server, port and proxy path. A whole address without
// a port gets 80 or 443 by its scheme, and one without a path gets "/".
TEST_F(BuildRequestUrlTest, SplitsActionsAndWholeAddresses) {
  const SplitCase cases[] = {
      // The built-in address: port 9997, the query "?" dropped.
      {"individualManager.action", kSchemeHttp, "127.0.0.1", 9997, "/proxyn/individualManager.action"},
      // "http" inside an action name does not make it an address.
      {"queryhttp.action", kSchemeHttp, "127.0.0.1", 9997, "/proxyn/queryhttp.action"},
      // A whole address is used unchanged; its query is dropped.
      {"http://notice.example.org/notice/g/?city=1755&x=y", kSchemeHttp, "notice.example.org", 80, "/notice/g/"},
      {"https://pay.example.org:8443/a/b?q", kSchemeHttps, "pay.example.org", 8443, "/a/b"},
      {"https://pay.example.org/x", kSchemeHttps, "pay.example.org", 443, "/x"},
      {"http://h.example.org", kSchemeHttp, "h.example.org", 80, "/"},
      // Escapes are decoded.
      {"http://h.example.org:81/a%20b%2Fc", kSchemeHttp, "h.example.org", 81, "/a b/c"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.action);
    const UrlComponents url = BuildRequestUrl(c.action);
    EXPECT_EQ(url.nScheme, c.scheme);
    EXPECT_EQ(url.strHost, c.host);
    EXPECT_EQ(url.nPort, c.port);
    EXPECT_EQ(url.strPath, c.path);
  }
}

TEST_F(BuildRequestUrlTest, ReadsTheAddressSettingsAtEachCall) {
  // Both the port and the proxy path end in their own slash, so "8080/", "other/" and the action
  // name join to port 8080 and /other/individualManager.action.
  g_strSvrIP = "10.1.2.3";
  g_strAppPort = "8080/";
  g_strProxyPath = "other/";
  const UrlComponents url = BuildRequestUrl("individualManager.action");
  EXPECT_EQ(url.strHost, "10.1.2.3");
  EXPECT_EQ(url.nPort, 8080);
  EXPECT_EQ(url.strPath, "/other/individualManager.action");
}

TEST_F(BuildRequestUrlTest, UsesHttpsWhenTheOperatorSettingsSaySo) {
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(folder_ / "operator.xml", text));
  // The 22 characters are the length of the text searched for. If the sample lacked it, find would
  // give npos and replace would throw, so the test cannot go on with an unchanged file. The
  // capitals show that the setting's letter case does not matter.
  text.replace(text.find("<AppServerScheme>http<"), 22, "<AppServerScheme>HTTPS<");
  ASSERT_TRUE(platform::WriteFileAtomically(folder_ / "operator.xml", text, 0600));
  // The scheme comes from a settings object, so the rewritten file has to be loaded again before
  // the next call.
  LoadAppServerScheme(platform::OperatorSettings::LoadFromApplicationFolder());

  const UrlComponents url = BuildRequestUrl("individualManager.action");
  EXPECT_EQ(url.nScheme, kSchemeHttps);
  // The configured port stays in force; https does not turn it into 443.
  EXPECT_EQ(url.nPort, 9997);
  // A whole address keeps its own scheme.
  EXPECT_EQ(BuildRequestUrl("http://h.example.org/x").nScheme, kSchemeHttp);
}

TEST_F(BuildRequestUrlTest, GivesEmptyComponentsAndTheErrorLineWhenTheAddressCannotBeSplit) {
  const std::string longPart(256, 'a');
  const std::string cases[] = {
      "httpfoo",                          // begins with "http" but is no address
      "http://",                          // no host
      "http://h.example.org:70000/x",     // port out of range
      "http://h.example.org/" + longPart,        // path of 257 characters
      "http://h.example.org/x?" + longPart,      // query of 257 characters
      "http://" + longPart + ".org/x",           // host too long
  };
  for (const std::string& action : cases) {
    SCOPED_TRACE(action);
    // Capturing starts anew for each case, so the comparison sees exactly the one line that this
    // call printed.
    testing::internal::CaptureStdout();
    const UrlComponents url = BuildRequestUrl(action);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error:WinHttpCrackUrl failed!\n");
    EXPECT_EQ(url.nScheme, 0);
    EXPECT_EQ(url.strHost, "");
    EXPECT_EQ(url.nPort, 0);
    EXPECT_EQ(url.strPath, "");
  }
}

TEST_F(BuildRequestUrlTest, AcceptsComponentsJustInsideTheirLimits) {
  // With the leading "/" the path has 255 characters, and the query has 255 with its "?".
  const std::string path = "/" + std::string(254, 'p');
  const UrlComponents url = BuildRequestUrl("http://h.example.org" + path + "?" + std::string(254, 'q'));
  EXPECT_EQ(url.strPath, path);
}

TEST_F(BuildRequestUrlTest, FailsWithoutAServerHost) {
  g_strSvrIP = "";
  testing::internal::CaptureStdout();
  const UrlComponents url = BuildRequestUrl("individualManager.action");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error:WinHttpCrackUrl failed!\n");
  EXPECT_EQ(url.nPort, 0);
}

}  // namespace
