// Every bad body the update server can give leaves the installed pair as it
// was, and the client starts with the old pair: a body that never arrived
// leaves the counter alone, one that arrived and was refused counts as a
// failed attempt and the user is told; the good shapes put the new pair in
// place. The manifest's digest and size
// describe the body actually served (but for the digest row), so each bad
// body meets the check meant for it.
#include <gtest/gtest.h>

#include "StartFixture.h"

namespace start_test {
namespace {

using sim::FileShape;

struct Row {
  const char* name;
  const char* file;  // the file served in that shape; the other one is good
  FileShape shape;
  bool installs;
  bool arrives;  // the body came whole (refused ones are then counted)
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"Good", "libHTTP.so", FileShape::Good, true, true},
    {"MultiMemberGzip", "TarvoClient", FileShape::MultiMember, true, true},
    {"RedirectOnTheSameServer", "libHTTP.so", FileShape::RedirectSame, true, true},
    {"HtmlPageWith200", "libHTTP.so", FileShape::HtmlOk, false, true},
    {"HtmlPageWith404", "libHTTP.so", FileShape::Html404, false, false},
    {"ServerError", "TarvoClient", FileShape::ServerError, false, false},
    {"TruncatedGzip", "libHTTP.so", FileShape::Truncated, false, true},
    {"TruncatedGzipOfTheFirstFile", "TarvoClient", FileShape::Truncated, false, true},
    {"BadCrc", "libHTTP.so", FileShape::BadCrc, false, true},
    {"EmptyBody", "libHTTP.so", FileShape::EmptyBody, false, true},
    {"ConnectionResetMidBody", "libHTTP.so", FileShape::ResetMidBody, false, false},
    {"StalledBody", "libHTTP.so", FileShape::Stall, false, false},
    {"RedirectToAnotherScheme", "TarvoClient", FileShape::RedirectOther, false, false},
    {"DigestDoesNotMatch", "libHTTP.so", FileShape::DigestMismatch, false, true},
    {"GzipOfSomethingElse", "libHTTP.so", FileShape::NotElf, false, true},
};

class ContentTableTest : public StartTest, public testing::WithParamInterface<Row> {};

TEST_P(ContentTableTest, BadBodiesChangeNothingAndGoodOnesInstallThePair) {
  const Row& row = GetParam();
  server_.SetFileShape(row.file, row.shape);

  EXPECT_EQ(Run({"5"}), 0);

  EXPECT_EQ(Read("TarvoClient"), row.installs ? NewMain() : OldMain());
  EXPECT_EQ(Read("libHTTP.so"), row.installs ? NewCore() : OldCore());
  const bool refused = row.arrives && !row.installs;
  const char* counter = row.installs ? kCounterAfterSuccess : refused ? kCounterAfterFailure : kCounterBefore;
  EXPECT_EQ(Read("retry.xml"), std::string(counter));
  ASSERT_EQ(services_.started.size(), 1u);
  EXPECT_EQ(services_.started[0].argv, (std::vector<std::string>{(folder_ / "TarvoClient").string(), "5"}));
  EXPECT_EQ(services_.messages,
            refused ? std::vector<std::string>{kUpdateFailedMessage} : std::vector<std::string>{});
  for (const char* leftover : {"TarvoClient.uc", "libHTTP.so.uc", "TarvoClient.bk", "libHTTP.so.bk", "update.journal"}) {
    EXPECT_FALSE(std::filesystem::exists(folder_ / leftover)) << leftover;
  }
}

TEST_F(StartTest, FileWhoseVersionIsNotTheManifestsIsRefused) {
  // A good gzip of a good program, but of another version than announced.
  server_.Offer({"1.0.0.2", NewMain()}, {"1.0.0.2", testing_support::MakeVersionedElf({1, 0, 0, 3}, 4000, 'e')});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read("TarvoClient"), OldMain());
  EXPECT_EQ(Read("libHTTP.so"), OldCore());
  EXPECT_EQ(Read("retry.xml"), std::string(kCounterAfterFailure));
  EXPECT_EQ(services_.messages, std::vector<std::string>{kUpdateFailedMessage});
}

INSTANTIATE_TEST_SUITE_P(Rows, ContentTableTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace start_test
