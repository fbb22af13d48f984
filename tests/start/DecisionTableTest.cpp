// What the launcher fetches, replaces, counts and starts, by the installed
// versions and the manifest the update server gives.
#include <gtest/gtest.h>

#include "StartFixture.h"
#include "platform/net/Connectivity.h"

namespace start_test {
namespace {

using sim::ManifestShape;

enum class File { None, Old, New };

struct Row {
  const char* name;
  File localMain;
  File localCore;
  // The versions the server offers (with the programs of those versions).
  sim::UpdateOffer offerMain;
  sim::UpdateOffer offerCore;
  ManifestShape manifest;
  // The transport proves where files come from, as https does.
  bool authenticated;
  bool connected;
  bool serverReachable;
  // What is expected.
  std::vector<std::string> fetched;
  File mainAfter;
  File coreAfter;
  bool counted;  // the counter holds 1 afterwards (else it is untouched)
  bool clientStarted;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::optional<std::string> Bytes(File file, bool main) {
  switch (file) {
    case File::None: return std::nullopt;
    case File::Old: return main ? OldMain() : OldCore();
    case File::New: return main ? NewMain() : NewCore();
  }
  return std::nullopt;
}

const sim::UpdateOffer kOldMain{"1.0.0.1", OldMain()};
const sim::UpdateOffer kOldCore{"1.0.0.1", OldCore()};
const sim::UpdateOffer kNewMain{"1.0.0.2", NewMain()};
const sim::UpdateOffer kNewCore{"1.0.0.2", NewCore()};

const std::vector<std::string> kManifestOnly = {"updatei.xml"};
const std::vector<std::string> kManifestAndMain = {"updatei.xml", "TarvoClient.gz"};
const std::vector<std::string> kManifestAndCore = {"updatei.xml", "libHTTP.so.gz"};
const std::vector<std::string> kManifestAndBoth = {"updatei.xml", "TarvoClient.gz", "libHTTP.so.gz"};

const Row kRows[] = {
    {"BothEqual", File::Old, File::Old, kOldMain, kOldCore, ManifestShape::WithDigests, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"MainDiffers", File::Old, File::Old, kNewMain, kOldCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndMain, File::New, File::Old, true, true},
    {"CoreDiffers", File::Old, File::Old, kOldMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndCore, File::Old, File::New, true, true},
    {"BothDiffer", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::New, File::New, true, true},
    // "1.0.0.01" differs from "1.0.0.1" as text; the file it brings carries
    // 1.0.0.1, which is not the manifest's text either: refused.
    {"LeadingZeroInTheManifest", File::Old, File::Old, {"1.0.0.01", OldMain()}, kOldCore,
     ManifestShape::WithDigests, false, true, true, kManifestAndMain, File::Old, File::Old, false, true},
    {"OlderVersionOnTheServer", File::New, File::New, kOldMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, kManifestAndMain, File::Old, File::New, true, true},
    {"CoreMissingOverTls", File::Old, File::None, kOldMain, kNewCore, ManifestShape::Plain, true, true, true,
     {"libHTTP.so.gz"}, File::Old, File::New, true, true},
    {"CoreMissingOverPlainHttp", File::Old, File::None, kOldMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, {}, File::Old, File::None, false, false},
    {"BothMissingWithoutServer", File::None, File::None, kNewMain, kNewCore, ManifestShape::WithDigests, true, true,
     false, {}, File::None, File::None, false, false},
    {"CoreMissingWithoutConnection", File::Old, File::None, kOldMain, kNewCore, ManifestShape::WithDigests, true,
     false, true, {}, File::Old, File::None, false, false},
    {"WrappedInARoot", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Wrapped, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"CoreWithoutNew", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NoCoreNew, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"EmptyManifest", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Empty, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"ManifestNotXml", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NotXml, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"ManifestNotFound", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NotFound, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"ManifestPast4096Bytes", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Oversized, false, true, true,
     kManifestAndBoth, File::New, File::New, true, true},
    {"NoDigestsOverPlainHttp", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Plain, false, true, true,
     kManifestOnly, File::Old, File::Old, false, true},
    {"NoDigestsOverTls", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Plain, true, true, true,
     kManifestAndBoth, File::New, File::New, true, true},
    {"NoConnection", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, false, true, {},
     File::Old, File::Old, false, true},
};

class DecisionTableTest : public StartTest, public testing::WithParamInterface<Row> {};

TEST_P(DecisionTableTest, FetchesReplacesCountsAndStartsAsTheTableSays) {
  const Row& row = GetParam();
  Install("TarvoClient", Bytes(row.localMain, true));
  Install("libHTTP.so", Bytes(row.localCore, false));
  server_.Offer(row.offerMain, row.offerCore);
  server_.SetManifestShape(row.manifest);
  options_.updater.authenticatedTransport = row.authenticated;
  if (!row.serverReachable) SetUpdateBase("http://127.0.0.1:1/driver/client/");
  if (!row.connected) platform::InstallConnectivityProbe([](const std::string&) { return false; });

  const int exitCode = Run({"5"});

  EXPECT_EQ(server_.Fetched(), row.fetched);
  EXPECT_EQ(Read("TarvoClient"), Bytes(row.mainAfter, true));
  EXPECT_EQ(Read("libHTTP.so"), Bytes(row.coreAfter, false));
  EXPECT_EQ(Read("retry.xml"), std::string(row.counted ? kCounterAfterSuccess : kCounterBefore));
  EXPECT_TRUE(StrayFiles({"TarvoClient", "libHTTP.so", "operator.xml", "retry.xml", "updatei.xml",
                          "TarvoClient.gz", "libHTTP.so.gz"})
                  .empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "TarvoClient.bk"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "libHTTP.so.bk"));
  if (row.clientStarted) {
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(services_.messages.empty());
    ASSERT_EQ(services_.started.size(), 1u);
    EXPECT_EQ(services_.started[0].program, folder_ / "TarvoClient");
    EXPECT_EQ(services_.started[0].argv, (std::vector<std::string>{(folder_ / "TarvoClient").string(), "5"}));
    EXPECT_TRUE(services_.pages.empty());
  } else {
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(services_.messages, std::vector<std::string>{"客户端程序损坏,请下载安装最新的客户端"});
    EXPECT_TRUE(services_.started.empty());
    EXPECT_EQ(services_.pages, std::vector<std::string>{"http://127.0.0.1:9080/Download/"});
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecisionTableTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace start_test
