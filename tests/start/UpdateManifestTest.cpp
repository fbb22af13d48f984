// The update manifest as both programs read it, what it expects of a file,
// and where it is found.
#include <gtest/gtest.h>

#include <tuple>

#include "Start/shared/UpdateManifest.h"
#include "Start/shared/UpdatePackage.h"
#include "Start/shared/UpdateSettings.h"
#include "StartFixture.h"

namespace start_test {
namespace {

// The declaration is followed by main, other and core side by side, so the parser has to accept
// several top-level elements and pass over ones it has no use for, such as note and other.
TEST(UpdateManifest, TwoRootlessElementsWithOptionalDigestAndSize) {
  const auto manifest = ParseUpdateManifest(
      "<?xml version=\"1.0\"?>\n<main><new>1.0.0.2</new><sha256>AB12</sha256><size>77</size><note>x</note></main>\n"
      "<other/><core><new> 1.0.0.3</new></core>\n");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->main.version, "1.0.0.2");
  EXPECT_EQ(manifest->main.sha256, std::optional<std::string>("AB12"));
  EXPECT_EQ(manifest->main.size, std::optional<std::string>("77"));
  EXPECT_EQ(manifest->core.version, " 1.0.0.3");  // the text as written: compared exactly
  EXPECT_FALSE(manifest->core.sha256);
  EXPECT_FALSE(manifest->core.size);
}

TEST(UpdateManifest, WithoutBothVersionsThereIsNone) {
  // The texts fail for different reasons: nothing to parse, one element missing, a core without a
  // new, and both versions present but nested under update, where they do not count because main
  // and core must stand at the top level.
  for (const char* text : {"", "not xml", "<main><new>1</new>", "<update><main><new>1</new></main><core><new>1</new></core></update>",
                           "<main><new>1</new></main><core/>", "<core><new>1</new></core>"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseUpdateManifest(text));
  }
}

TEST(UpdatePackage, VersionsCompareByValuePartByPart) {
  // Leading zeros do not matter, but the number of parts does: 1.0.0 is not 1.0.0.0. The 65537 row
  // catches a part cut to 16 bits, since 65537 - 65536 = 1 would then match. Texts that are no
  // version, such as beta, still equal themselves.
  const std::tuple<const char*, const char*, bool> rows[] = {
      {"1.0.0.01", "1.0.0.1", true},      {"01.00.000.1", "1.0.0.1", true},  {"1.0.0.1", "1.0.0.2", false},
      {"1.0.0.10", "1.0.0.1", false},     {"1.0.0", "1.0.0.0", false},       {"1.0.0.1.0", "1.0.0.1", false},
      {"1.0.0.1 ", "1.0.0.1", false},     {"1.0.0.65537", "1.0.0.1", false}, {"1.0.0.+1", "1.0.0.1", false},
      {"beta", "beta", true},             {"", "", true},
  };
  for (const auto& [a, b, same] : rows) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_EQ(SameVersion(a, b), same);
    // The answer must not depend on which side holds the odd spelling.
    EXPECT_EQ(SameVersion(b, a), same);
  }
}

TEST(UpdatePackage, ExpectationTakesAWholeSizeAndA64DigitDigest) {
  const std::string digest(64, 'A');
  const ManifestEntry entry{"1.0.0.2", digest, "1234"};
  const auto expected = ExpectationOf(&entry);
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->version, "1.0.0.2");
  EXPECT_EQ(expected->size, 1234u);
  // The digest was given in upper case and comes back in lower case, so later comparisons need to
  // know only one form.
  EXPECT_EQ(expected->sha256, std::string(64, 'a'));
  // The size must be digits from end to end and fit its type; the run of nines is past what 64
  // bits hold.
  for (const char* size : {"", "12a", "-1", "99999999999999999999999"}) {
    SCOPED_TRACE(size);
    // The digest is left out, so the size alone can cause the refusal.
    const ManifestEntry badSize{"1.0.0.2", std::nullopt, size};
    EXPECT_FALSE(ExpectationOf(&badSize));
  }
  // One digit short, one digit too many, and the right length with a character that is not
  // hexadecimal.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    const ManifestEntry badDigest{"1.0.0.2", bad, std::nullopt};
    EXPECT_FALSE(ExpectationOf(&badDigest)) << bad;
  }
  // No entry is not an error: the result is an expectation that asks for nothing, unlike the
  // nullopt a malformed entry gives.
  const auto none = ExpectationOf(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->version, "");
  EXPECT_FALSE(none->size);
  EXPECT_FALSE(none->sha256);
}

TEST_F(StartTest, UpdateBaseAddressComesFromTheSettingOrTheWebSitesSchemeHostAndPort) {
  SetUpdateBase("http://127.0.0.1:4242/updates");
  EXPECT_EQ(UpdateBaseAddress(), "http://127.0.0.1:4242/updates/");
  SetUpdateBase("https://127.0.0.1:4242/updates/");
  EXPECT_EQ(UpdateBaseAddress(), "https://127.0.0.1:4242/updates/");
  SetUpdateBase("");
  // The sample's web site is http://127.0.0.1:9080.
  EXPECT_EQ(UpdateBaseAddress(), "http://127.0.0.1:9080/driver/client/");
  EXPECT_EQ(DownloadPageAddress(), "http://127.0.0.1:9080/Download/");
  // Only scheme, host and port survive: /site/ is dropped, and so is port 80, the default for
  // http. A site without a scheme gets https, and one with another scheme, or none at all, gives
  // an empty address.
  const std::pair<const char*, const char*> rows[] = {
      {"http://127.0.0.1:8081", "http://127.0.0.1:8081/driver/client/"},
      {"https://updates.example:8443/site/", "https://updates.example:8443/driver/client/"},
      {"http://www.example", "http://www.example/driver/client/"},
      {"http://www.example:80", "http://www.example/driver/client/"},
      {"www.example", "https://www.example/driver/client/"},
      {"www.example:8081", "https://www.example:8081/driver/client/"},
      {"ftp://www.example", ""},
      {"", ""},
  };
  // The update base is still empty from above, so the web site setting decides each row.
  for (const auto& [site, base] : rows) {
    SCOPED_TRACE(site);
    SetSetting("WebSiteAddress", site);
    EXPECT_EQ(UpdateBaseAddress(), base);
  }
}

TEST_F(StartTest, OnlyAnHttpsAddressProvesWhereTheFilesComeFrom) {
  const std::pair<const char*, bool> rows[] = {{"https://127.0.0.1/driver/client/", true},
                                               {"http://127.0.0.1:8080/driver/client/", false},
                                               {"HTTP://127.0.0.1/driver/client/", false}};
  for (const auto& [address, proven] : rows) {
    SetUpdateBase(address);
    // Each row builds a new updater after the setting has changed, so no answer can carry over
    // from the row before.
    EXPECT_EQ(CAutoUpdater(options_.updater).AuthenticatedTransport(), proven) << address;
  }
  // Without the setting, the sample's web site: plain http.
  SetUpdateBase("");
  EXPECT_FALSE(CAutoUpdater(options_.updater).AuthenticatedTransport());
  // The update base stays empty here, so the https has to reach the updater through the web site
  // address.
  SetSetting("WebSiteAddress", "https://127.0.0.1:9443");
  EXPECT_TRUE(CAutoUpdater(options_.updater).AuthenticatedTransport());
}

}  // namespace
}  // namespace start_test
