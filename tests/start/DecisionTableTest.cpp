// What the launcher fetches, replaces, counts, says and starts, by the
// installed versions, the manifest and the files the update server gives.
#include <gtest/gtest.h>

#include "StartFixture.h"
#include "platform/net/Connectivity.h"

namespace start_test {
namespace {

using sim::FileShape;
using sim::ManifestShape;

enum class File { None, Old, New, Offered };
// The counter afterwards: as it was (3), 1 after an update, 4 after a failed
// attempt.
enum class Counter { Untouched, Updated, Failed };

// The rows fill this by position, so a field added or moved in the middle shifts the values after
// it. The last two fields have defaults, which lets most rows stop at messages; new optional
// fields belong at the end for the same reason.
struct Row {
  const char* name;
  File localMain;
  File localCore;
  // The versions the server offers (with the programs of those versions).
  sim::UpdateOffer offerMain;
  sim::UpdateOffer offerCore;
  // With a Plain manifest the outcome hangs on authenticated: NoDigestsOverPlainHttp stops after
  // the manifest, while NoDigestsOverTls goes on to fetch and install both files.
  ManifestShape manifest;
  // The transport proves where files come from, as https does.
  bool authenticated;
  // False makes the connectivity probe say no while the server keeps running; serverReachable
  // leaves the probe alone and points the update address at a port without the server.
  bool connected;
  bool serverReachable;
  // What is expected.
  std::vector<std::string> fetched;
  // Old and New name bytes, not a direction: OlderVersionOnTheServer starts from New and ends at
  // Old, since a differing version is installed even when it is lower.
  File mainAfter;
  File coreAfter;
  Counter counter;
  // Selects the closing checks: a started client with exit code 0, or exit code -1 with the
  // download page opened and nothing started.
  bool clientStarted;
  std::vector<std::string> messages;
  // The shape the program's compressed file is served in.
  FileShape mainShape = FileShape::Good;
  // No UpdateBaseAddress: the address follows the web site, which runs on
  // the update server's port.
  bool addressFromSite = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The flag picks the program or the library for Old and New; the offer matters only for Offered.
// The result is nullopt for a file that should not exist, so the same call serves to set up the
// folder and to state what is expected in it.
std::optional<std::string> Bytes(File file, bool main, const sim::UpdateOffer& offer) {
  switch (file) {
    case File::None: return std::nullopt;
    case File::Old: return main ? OldMain() : OldCore();
    case File::New: return main ? NewMain() : NewCore();
    case File::Offered: return offer.program;
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, compilers
  // can still warn when a new enumerator is left out.
  return std::nullopt;
}

const char* CounterBytes(Counter counter) {
  switch (counter) {
    case Counter::Untouched: return kCounterBefore;
    case Counter::Updated: return kCounterAfterSuccess;
    case Counter::Failed: return kCounterAfterFailure;
  }
  return "";
}

// These offers are copied into kRows during static initialisation, which runs from top to bottom
// within a file, so they must stay above the table.
const sim::UpdateOffer kOldMain{"1.0.0.1", OldMain()};
const sim::UpdateOffer kOldCore{"1.0.0.1", OldCore()};
const sim::UpdateOffer kNewMain{"1.0.0.2", NewMain()};
const sim::UpdateOffer kNewCore{"1.0.0.2", NewCore()};
// A program of 1.0.0.1 in other bytes than the installed one, offered as
// "1.0.0.01": the same version by value.
const sim::UpdateOffer kLeadingZeroMain{"1.0.0.01", testing_support::MakeVersionedElf({1, 0, 0, 1}, 3500, 'z')};
// Announced as 1.0.0.2, but the program inside says 1.0.0.3.
const sim::UpdateOffer kWrongNoteMain{"1.0.0.2", testing_support::MakeVersionedElf({1, 0, 0, 3}, 5000, 'w')};

// The order counts, because the lists are compared element by element with what the server
// recorded: the manifest first, then the program, then the library.
const std::vector<std::string> kManifestOnly = {"updatei.xml"};
const std::vector<std::string> kManifestAndMain = {"updatei.xml", "TarvoClient.gz"};
const std::vector<std::string> kManifestAndCore = {"updatei.xml", "libHTTP.so.gz"};
const std::vector<std::string> kManifestAndBoth = {"updatei.xml", "TarvoClient.gz", "libHTTP.so.gz"};
const std::vector<std::string> kNone = {};
// Tells the user that the client program is damaged and the latest client should be downloaded and
// installed. It is expected in exactly the rows where the client cannot start.
const std::vector<std::string> kDamaged = {"客户端程序损坏,请下载安装最新的客户端"};
const std::vector<std::string> kRefused = {kUpdateFailedMessage};

const Row kRows[] = {
    {"BothEqual", File::Old, File::Old, kOldMain, kOldCore, ManifestShape::WithDigests, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"MainDiffers", File::Old, File::Old, kNewMain, kOldCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndMain, File::New, File::Old, Counter::Updated, true, kNone},
    {"CoreDiffers", File::Old, File::Old, kOldMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndCore, File::Old, File::New, Counter::Updated, true, kNone},
    {"BothDiffer", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::New, File::New, Counter::Updated, true, kNone},
    // "1.0.0.01" differs from "1.0.0.1" as text, so it is fetched; its note
    // has the manifest's version by value, so it is put in place.
    {"LeadingZeroInTheManifest", File::Old, File::Old, kLeadingZeroMain, kOldCore, ManifestShape::WithDigests, false,
     true, true, kManifestAndMain, File::Offered, File::Old, Counter::Updated, true, kNone},
    {"OlderVersionOnTheServer", File::New, File::New, kOldMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, kManifestAndMain, File::Old, File::New, Counter::Updated, true, kNone},
    {"CoreMissingOverTls", File::Old, File::None, kOldMain, kNewCore, ManifestShape::Plain, true, true, true,
     {"libHTTP.so.gz"}, File::Old, File::New, Counter::Updated, true, kNone},
    {"CoreMissingOverPlainHttp", File::Old, File::None, kOldMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, {}, File::Old, File::None, Counter::Untouched, false, kDamaged},
    {"BothMissingWithoutServer", File::None, File::None, kNewMain, kNewCore, ManifestShape::WithDigests, true, true,
     false, {}, File::None, File::None, Counter::Untouched, false, kDamaged},
    {"CoreMissingWithoutConnection", File::Old, File::None, kOldMain, kNewCore, ManifestShape::WithDigests, true,
     false, true, {}, File::Old, File::None, Counter::Untouched, false, kDamaged},
    {"WrappedInARoot", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Wrapped, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"CoreWithoutNew", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NoCoreNew, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"EmptyManifest", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Empty, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"ManifestNotXml", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NotXml, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"ManifestNotFound", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::NotFound, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"ManifestPast4096Bytes", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Oversized, false, true, true,
     kManifestAndBoth, File::New, File::New, Counter::Updated, true, kNone},
    {"NoDigestsOverPlainHttp", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Plain, false, true, true,
     kManifestOnly, File::Old, File::Old, Counter::Untouched, true, kNone},
    {"NoDigestsOverTls", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::Plain, true, true, true,
     kManifestAndBoth, File::New, File::New, Counter::Updated, true, kNone},
    {"NoConnection", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, false, true, {},
     File::Old, File::Old, Counter::Untouched, true, kNone},
    // Fetched, then refused: a failed attempt the user is told of; the old
    // pair stays and starts.
    {"DamagedGzip", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused, FileShape::BadCrc},
    {"TruncatedGzip", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused, FileShape::Truncated},
    {"DigestMismatch", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused, FileShape::DigestMismatch},
    {"NoteNotTheManifestsVersion", File::Old, File::Old, kWrongNoteMain, kNewCore, ManifestShape::WithDigests, false,
     true, true, kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused},
    // The true digest of the body served, but a size not its own.
    {"BodyLongerThanDeclared", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused, FileShape::LongerThanDeclared},
    {"BodyShorterThanDeclared", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true,
     true, kManifestAndBoth, File::Old, File::Old, Counter::Failed, true, kRefused, FileShape::ShorterThanDeclared},
    // A download that never arrived is not an attempt.
    {"DownloadCutOff", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndMain, File::Old, File::Old, Counter::Untouched, true, kNone, FileShape::ResetMidBody},
    {"SiteOnAnotherPort", File::Old, File::Old, kNewMain, kNewCore, ManifestShape::WithDigests, false, true, true,
     kManifestAndBoth, File::New, File::New, Counter::Updated, true, kNone, FileShape::Good, true},
};

class DecisionTableTest : public StartTest, public testing::WithParamInterface<Row> {};

TEST_P(DecisionTableTest, FetchesReplacesCountsAndStartsAsTheTableSays) {
  const Row& row = GetParam();
  Install("TarvoClient", Bytes(row.localMain, true, row.offerMain));
  Install("libHTTP.so", Bytes(row.localCore, false, row.offerCore));
  server_.Offer(row.offerMain, row.offerCore);
  server_.SetManifestShape(row.manifest);
  // Only the program is served in the row's shape. When it is refused, the library must stay old
  // too, which shows that the pair is replaced together or not at all.
  server_.SetFileShape("TarvoClient", row.mainShape);
  // Set independently of the address, so the rules for https can be tested without a TLS server.
  options_.updater.authenticatedTransport = row.authenticated;
  if (row.addressFromSite) {
    // The server's port is known only at run time, so the site address is built here and not in
    // the table.
    SetUpdateBase("");
    SetSetting("WebSiteAddress", "http://127.0.0.1:" + std::to_string(server_.Port()));
  }
  if (!row.serverReachable) SetUpdateBase("http://127.0.0.1:1/driver/client/");
  if (!row.connected) platform::InstallConnectivityProbe([](const std::string&) { return false; });

  // All settings, files and server shapes must be in place before this call. The argument 5 is
  // there to be found again in the client's argv.
  const int exitCode = Run({"5"});

  EXPECT_EQ(server_.Fetched(), row.fetched);
  // Both sides are optionals, so File::None matches only if the file is still absent, and an empty
  // file would not pass for a missing one.
  EXPECT_EQ(Read("TarvoClient"), Bytes(row.mainAfter, true, row.offerMain));
  EXPECT_EQ(Read("libHTTP.so"), Bytes(row.coreAfter, false, row.offerCore));
  EXPECT_EQ(Read("retry.xml"), std::string(CounterBytes(row.counter)));
  EXPECT_EQ(services_.messages, row.messages);
  // The manifest and the compressed downloads may remain after a run, so they are listed as
  // allowed along with the installed files and settings.
  EXPECT_TRUE(StrayFiles({"TarvoClient", "libHTTP.so", "operator.xml", "retry.xml", "updatei.xml",
                          "TarvoClient.gz", "libHTTP.so.gz"})
                  .empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "TarvoClient.bk"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "libHTTP.so.bk"));
  if (row.clientStarted) {
    EXPECT_EQ(exitCode, 0);
    // An ASSERT, because the next lines index the first element and must not run on an empty list.
    ASSERT_EQ(services_.started.size(), 1u);
    EXPECT_EQ(services_.started[0].program, folder_ / "TarvoClient");
    EXPECT_EQ(services_.started[0].argv, (std::vector<std::string>{(folder_ / "TarvoClient").string(), "5"}));
    EXPECT_TRUE(services_.pages.empty());
  } else {
    EXPECT_EQ(exitCode, -1);
    EXPECT_TRUE(services_.started.empty());
    // No row that ends here sets addressFromSite, so the test has not replaced WebSiteAddress and
    // the fixed port holds.
    EXPECT_EQ(services_.pages, std::vector<std::string>{"http://127.0.0.1:9080/Download/"});
  }
}

// The row's name becomes the end of the test's name, as in
// Rows/DecisionTableTest.FetchesReplacesCountsAndStartsAsTheTableSays/BothEqual. GoogleTest
// therefore needs row names that are unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, DecisionTableTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace start_test
