// HttpInterface::DownloadFile against the simulated web site: the size limit
// from HEAD, the tries of each request, and the destination replaced only by
// a whole body.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/fs/AppFolder.h"
#include "protocol/FileDownload.h"
#include "protocol/HttpInterface.h"
#include "sim/webserver/WebServerSim.h"
#include "support/TestAppFolder.h"

namespace {

namespace fs = std::filesystem;

// Bytes that differ from piece to piece, so a lost or repeated piece shows.
std::string Pattern(std::size_t size) {
  // Adding i / 251 breaks the period of 256 that the product alone would have: byte 0 is 0, but
  // byte 256 is 1. A stretch lost or repeated at a round buffer size therefore changes the
  // content.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
  return bytes;
}

class FileDownloadTest : public ::testing::Test {
 protected:
  FileDownloadTest() {
    platform::HttpTimeouts quick;
    quick.connect = std::chrono::seconds(5);
    quick.lowSpeedTime = std::chrono::seconds(1);
    // curl averages the speed over a few seconds: a stall after a first burst
    // shows within a second only against a high floor.
    quick.lowSpeedBytes = 100000;
    SetDownloadTimeouts(quick);
  }
  // The timeouts are kept outside the fixture, so the short ones would otherwise apply to later
  // tests too; {} stands for the default values.
  ~FileDownloadTest() override { SetDownloadTimeouts({}); }

  std::string Url(const std::string& path) const { return site_.Address() + path; }
  std::string Destination() const { return (folder_ / "Start").string(); }

  std::string ReadDestination() const {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(Destination(), bytes));
    return bytes;
  }

  // The files in the folder besides the settings.
  std::vector<std::string> Leftovers() const {
    // directory_iterator gives no fixed order, which does no harm here because the tests expect
    // one name at most. A temporary file left by a download would appear as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
      if (entry.path().filename() != "operator.xml") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing_support::TestAppFolder folder_;
  sim::WebServerSim site_;
};

TEST_F(FileDownloadTest, WritesTheWholeBodyAndSendsItsUserAgent) {
  site_.AddFile("/driver/Start", {Pattern(25000)});
  EXPECT_TRUE(HttpInterface().DownloadFile(Url("/driver/Start"), Destination()));
  EXPECT_EQ(ReadDestination(), Pattern(25000));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"Start"});
  const auto requests = site_.Requests();
  // A download is one HEAD, which learns the size, and then one GET for the same target.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "GET");
  for (const auto& request : requests) {
    EXPECT_EQ(request.target, "/driver/Start");
    EXPECT_EQ(request.Header("User-Agent").value_or(""), "MyAppByRaskoB");
  }
}

// Calls platform::HttpFetch directly, because DownloadFile does not show the single pieces. With
// at most 10240 bytes each, 300000 bytes need at least 30 pieces.
TEST_F(FileDownloadTest, HandsTheBodyOverInPiecesOfAtMostTheReadBuffer) {
  site_.AddFile("/big", {Pattern(300000)});
  platform::HttpFetchRequest request;
  request.url = Url("/big");
  request.readBufferBytes = 10240;
  std::size_t largest = 0;
  std::string body;
  const auto result = platform::HttpFetch(request, {}, [&](std::string_view piece) {
    largest = std::max(largest, piece.size());
    body.append(piece);
    return true;
  });
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.head.status, 200);
  EXPECT_EQ(result.head.contentLength, 300000u);
  EXPECT_EQ(body, Pattern(300000));
  EXPECT_LE(largest, 10240u);
}

TEST_F(FileDownloadTest, KeepsTheOldFileUnlessAWholeBodyArrived) {
  // The limit is 5,242,880 bytes, inclusive, and applies to the length HEAD announces: one byte
  // more is refused without a GET, while a larger body with no announced length is accepted. Each
  // request answered 404 is tried up to five times, so four refusals still end in success. A body
  // that is cut or stalls is not asked for again.
  const struct {
    const char* name;
    sim::WebFile file;
    bool downloaded;
    int heads;
    int gets;
  } cases[] = {
      {"announced 5,242,880 bytes", {Pattern(100), true, 5242880}, true, 1, 1},
      {"announced 5,242,881 bytes", {Pattern(100), true, 5242881}, false, 1, 0},
      {"no length announced, larger than the limit", {Pattern(5242881), false}, true, 1, 1},
      {"HEAD answered 404 every time", {Pattern(100), true, std::nullopt, 1000}, false, 5, 0},
      {"HEAD answered 404 four times", {Pattern(100), true, std::nullopt, 4}, true, 5, 1},
      {"GET answered 404 every time", {Pattern(100), true, std::nullopt, 0, 1000}, false, 1, 5},
      {"GET answered 404 four times", {Pattern(100), true, std::nullopt, 0, 4}, true, 1, 5},
      {"connection cut in the body", {Pattern(25000), true, std::nullopt, 0, 0, 12000}, false, 1, 1},
      {"body stalls", {Pattern(25000), true, std::nullopt, 0, 0, std::nullopt, 5000}, false, 1, 1},
      {"empty file", {""}, true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c is a reference into the array, so the difference is its index. Each case thus has its own
    // path, /f/0, /f/1 and so on, and its request counts start at zero.
    const std::string path = std::string("/f/") + std::to_string(&c - cases);
    site_.AddFile(path, c.file);
    // Written again for each case, since a successful one replaces it.
    ASSERT_TRUE(platform::WriteFileAtomically(Destination(), "old launcher"));
    EXPECT_EQ(HttpInterface().DownloadFile(Url(path), Destination()), c.downloaded);
    EXPECT_EQ(ReadDestination(), c.downloaded ? c.file.body : "old launcher");
    EXPECT_EQ(site_.Count("HEAD", path), c.heads);
    EXPECT_EQ(site_.Count("GET", path), c.gets);
    // Success or failure, the destination is the only file besides the settings, so no partial
    // download stays behind.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"Start"});
  }
}

TEST_F(FileDownloadTest, RefusesWhatItCannotDownloadWithoutTraffic) {
  site_.AddFile("/a", {Pattern(10)});
  const std::string https = "https://127.0.0.1:" + std::to_string(site_.Port()) + "/a";
  const struct {
    const char* name;
    std::string url;
    std::string path;
  } cases[] = {
      {"https address", https, Destination()},
      {"empty address", "", Destination()},
      {"empty path", Url("/a"), ""},
      {"not an address", "Start.exe", Destination()},
      {"ftp address", "ftp://127.0.0.1/a", Destination()},
      {"host too long", "http://" + std::string(256, 'h') + "/a", Destination()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(HttpInterface().DownloadFile(c.url, c.path));
  }
  // Checked once after the loop: a request from any case would show here. No old file is written
  // in this test, so even an empty destination would count as a leftover.
  EXPECT_TRUE(site_.Requests().empty());
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileDownloadTest, FailsWhenTheDestinationCannotBeWritten) {
  site_.AddFile("/a", {Pattern(10)});
  // The first path lies in a folder that does not exist and must not be created; the second ends
  // in a slash and so names a folder, not a file.
  EXPECT_FALSE(HttpInterface().DownloadFile(Url("/a"), (folder_ / "missing" / "Start").string()));
  EXPECT_FALSE(HttpInterface().DownloadFile(Url("/a"), folder_.Path().string() + "/"));
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(FileDownloadTest, AsksForTheRootWhenTheAddressHasNoPath) {
  site_.AddFile("/", {"index"});
  // Address() ends after the port, so the "/" in the request has to come from the download itself.
  EXPECT_TRUE(HttpInterface().DownloadFile(site_.Address(), Destination()));
  EXPECT_EQ(ReadDestination(), "index");
}

}  // namespace
