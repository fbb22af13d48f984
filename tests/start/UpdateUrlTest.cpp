// The download helpers the launcher and the client share: canonical
// addresses, what counts as an answer, and saving a body whole or not at all.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "Start/shared/UpdateUrl.h"
#include "platform/fs/AppFolder.h"
#include "platform/http/UrlStream.h"
#include "sim/webserver/WebServerSim.h"
#include "support/TestAppFolder.h"

namespace {

using namespace std::chrono_literals;

TEST(CanonicalUpdateUrl, EscapesWhatABrowserWouldAndLimitsTheLength) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"http://127.0.0.1:8080/driver/client/updatei.xml", "http://127.0.0.1:8080/driver/client/updatei.xml"},
      {"https://127.0.0.1/driver/client/a b.gz", "https://127.0.0.1/driver/client/a%20b.gz"},
      {"http://127.0.0.1/%41%zz/100%", "http://127.0.0.1/%41%25zz/100%25"},
      {"http://127.0.0.1/\xd6\xd0\x01", "http://127.0.0.1/%D6%D0%01"},
      {"http://127.0.0.1/a/../b/./c", "http://127.0.0.1/b/c"},
      {"ftp://127.0.0.1/updatei.xml", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"/driver/client/updatei.xml", std::nullopt},
      {"http://127.0.0.1/" + std::string(1023 - 17, 'a'), "http://127.0.0.1/" + std::string(1023 - 17, 'a')},
      {"http://127.0.0.1/" + std::string(1024 - 17, 'a'), std::nullopt},
      {"http://127.0.0.1/" + std::string(340, ' '), std::nullopt},  // 1020 characters once escaped
      // A host of bytes outside printable ASCII, escaped or not.
      {"http://a%FFb/", std::nullopt},
      {"http://a\xff" "b/", std::nullopt},
      {"http://a%01b/", std::nullopt},
      {"http://a%20b/", std::nullopt},
      // A host whose escapes decode to another address: the form that stays.
      {"http://%37/", "http://0.0.0.7/"},
      {"http://7/", "http://0.0.0.7/"},
      {"http://%31%32%37.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(input.substr(0, 60));
    EXPECT_EQ(CanonicalUpdateUrl(input), expected);
    // The canonical form is its own canonical form.
    if (expected) {
      // Without this a second pass could turn %20 into %2520, and an address handled twice would
      // name another file.
      EXPECT_EQ(CanonicalUpdateUrl(*expected), expected);
    }
  }
}

class UpdateUrlTest : public testing::Test {
 protected:
  UpdateUrlTest() { session_.agent = "TestAgent"; }
  std::string Url(const std::string& path) const { return site_.Address() + path; }
  std::unique_ptr<UpdateRequest> Open(const std::string& path) {
    // OpenUpdateUrl rewrites the address it is given, so it needs a variable here and not a
    // temporary.
    std::string url = Url(path);
    return OpenUpdateUrl(session_, url);
  }
  // Saves the file at `path` into "saved" over an older "saved".
  bool Save(const std::string& path) {
    // The older content lets a test tell a file left alone from one that was emptied, cut short or
    // removed.
    EXPECT_TRUE(platform::WriteFileAtomically(folder_ / "saved", "older"));
    auto request = Open(path);
    // An address that does not open counts as a failed save, and the file is then not touched at
    // all.
    return request && SaveUrlToFile(*request, folder_ / "saved");
  }
  std::string Saved() const {
    std::string bytes;
    platform::ReadWholeFile(folder_ / "saved", bytes);
    return bytes;
  }

  sim::WebServerSim site_;
  UpdateSession session_;
  testing_support::TestAppFolder folder_{false};
};

TEST_F(UpdateUrlTest, OnlyASuccessfulAnswerOpens) {
  sim::WebFile page{"<html>error</html>"};
  site_.AddFile("/ok", sim::WebFile{"body"});
  // The 302 here names no target, so it is a redirect with nowhere to go and must fail like the
  // error pages.
  for (const int status : {404, 500, 302}) {
    page.status = status;
    site_.AddFile("/status" + std::to_string(status), page);
  }
  sim::WebFile redirect{""};
  redirect.redirectTo = "/ok";
  site_.AddFile("/moved", redirect);
  // This points at the same server and port but under https, and such a redirect must not open.
  // The next one leads to itself, so following it has to end in a failure and not go on for ever.
  redirect.redirectTo = "https://127.0.0.1:" + std::to_string(site_.Port()) + "/ok";
  site_.AddFile("/to-https", redirect);
  redirect.redirectTo = "/loop";
  site_.AddFile("/loop", redirect);

  const std::pair<const char*, bool> rows[] = {
      {"/ok", true},           {"/status404", false}, {"/status500", false}, {"/status302", false},
      {"/missing", false},     {"/moved", true},      {"/to-https", false},  {"/loop", false},
  };
  for (const auto& [path, opens] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Open(path) != nullptr, opens);
  }
  // Nothing is expected to listen on port 1, so this covers a connection that fails, where the
  // rows above cover answers that are refused.
  std::string closed = "http://127.0.0.1:1/updatei.xml";
  EXPECT_EQ(OpenUpdateUrl(session_, closed), nullptr);
}

TEST_F(UpdateUrlTest, RequestBypassesCachesUnderTheSessionsAgent) {
  site_.AddFile("/driver/client/a%20b.gz", sim::WebFile{"x"});  // as sent
  std::string url = Url("/driver/client/a b.gz");
  ASSERT_NE(OpenUpdateUrl(session_, url), nullptr);
  EXPECT_EQ(url, Url("/driver/client/a%20b.gz"));  // rewritten in place
  const auto requests = site_.Requests();
  // Exactly one request: opening must not probe the address first and then fetch it again.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/driver/client/a%20b.gz");
  EXPECT_EQ(requests[0].Header("User-Agent").value_or(""), "TestAgent");
  EXPECT_EQ(requests[0].Header("Cache-Control").value_or(""), "no-cache");
  EXPECT_EQ(requests[0].Header("Pragma").value_or(""), "no-cache");
}

TEST_F(UpdateUrlTest, SavesAWholeBodyOrLeavesTheFileAlone) {
  std::string big(3 << 20, '\0');
  // The fixed seed gives the same 3 MiB on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  sim::WebFile cut{big};
  cut.cutAfter = big.size() / 2;
  sim::WebFile stall{big};
  stall.stallAfter = 1000;
  site_.AddFile("/big", sim::WebFile{big});
  site_.AddFile("/empty", sim::WebFile{""});
  site_.AddFile("/cut", cut);
  site_.AddFile("/stall", stall);
  // Shortens the wait for the stalled body: after 1000 bytes nothing more comes, and the low speed
  // limit is what ends that save.
  session_.timeouts.lowSpeedTime = 1s;

  EXPECT_TRUE(Save("/big"));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
  // mismatch.
  EXPECT_TRUE(Saved() == big);
  EXPECT_TRUE(Save("/empty"));
  EXPECT_EQ(Saved(), "");
  for (const char* path : {"/cut", "/stall"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Save(path));
    EXPECT_EQ(Saved(), "older");
  }
  // The limit is inclusive: with a body of 3145728 bytes, a limit of 3145727 refuses it and a
  // limit of 3145728 lets it through.
  session_.maxBodyBytes = big.size() - 1;
  EXPECT_FALSE(Save("/big"));
  EXPECT_EQ(Saved(), "older");
  session_.maxBodyBytes = big.size();
  EXPECT_TRUE(Save("/big"));
  // Nothing but the saved file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
}

TEST_F(UpdateUrlTest, CancelEndsAStalledSaveAtOnce) {
  sim::WebFile stall{std::string(100000, 's')};
  stall.stallAfter = 10;
  site_.AddFile("/stall", stall);
  std::atomic<bool> cancel{false};
  // The session holds only a pointer, so the flag has to outlive the save. Save blocks this
  // thread, which is why a second one sets the flag.
  session_.cancel = &cancel;
  // Past the test's own bound: within it only the cancel ends the save, and
  // a broken cancel fails the bound below instead of hanging the suite.
  constexpr auto kBound = 30s;
  session_.timeouts.lowSpeedTime = kBound + 15s;
  const auto started = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    // Waits until the server has seen the request, so that the cancel meets a transfer under way
    // and not one that has yet to start. The bound keeps this thread from spinning for ever if no
    // request comes.
    while (site_.Requests().empty() && std::chrono::steady_clock::now() - started < kBound) {
      std::this_thread::sleep_for(1ms);
    }
    cancel = true;
  });
  EXPECT_FALSE(Save("/stall"));
  canceller.join();
  // Shows that the canceller left its loop because of the request and not because the bound ran
  // out.
  EXPECT_FALSE(site_.Requests().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, kBound);
  EXPECT_EQ(Saved(), "older");
}

}  // namespace
