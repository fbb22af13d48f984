// A step of a two-file update that fails: before the commit the old pair
// stays (and only a failure after the downloads counts as an attempt, which
// the user is told of); after it the new pair stays.
#include <gtest/gtest.h>

#include "StartFixture.h"

namespace start_test {
namespace {

enum class After { OldPair, NewPair };

struct Row {
  const char* step;
  After pair;
  const char* counter;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.step; }

constexpr const char* kCounted = kCounterAfterFailure;

const Row kRows[] = {
    {"manifest", After::OldPair, kCounterBefore},
    {"download:TarvoClient", After::OldPair, kCounterBefore},
    {"download:libHTTP.so", After::OldPair, kCounterBefore},
    {"unpack:TarvoClient", After::OldPair, kCounted},
    {"unpack:libHTTP.so", After::OldPair, kCounted},
    {"journal", After::OldPair, kCounted},
    {"backup:TarvoClient", After::OldPair, kCounted},
    {"replace:TarvoClient", After::OldPair, kCounted},
    {"backup:libHTTP.so", After::OldPair, kCounted},
    {"replace:libHTTP.so", After::OldPair, kCounted},
    {"commit", After::OldPair, kCounted},
    {"drop-backup:TarvoClient", After::NewPair, kCounterAfterSuccess},
    {"drop-backup:libHTTP.so", After::NewPair, kCounterAfterSuccess},
    // The counter cannot be written: the update stands, the count is stale.
    {"retry", After::NewPair, kCounterBefore},
};

class FaultTableTest : public StartTest, public testing::WithParamInterface<Row> {};

TEST_P(FaultTableTest, OldPairBeforeTheCommitNewPairAfterIt) {
  const Row& row = GetParam();
  FailAtStep hook(row.step);
  options_.updater.hook = &hook;
  EXPECT_EQ(Run(), 0);
  const bool isNew = row.pair == After::NewPair;
  EXPECT_EQ(Read("TarvoClient"), isNew ? NewMain() : OldMain());
  EXPECT_EQ(Read("libHTTP.so"), isNew ? NewCore() : OldCore());
  EXPECT_EQ(Read("retry.xml"), std::string(row.counter));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "update.journal"));
  ASSERT_EQ(services_.started.size(), 1u);
  EXPECT_EQ(services_.messages, row.counter == kCounted ? std::vector<std::string>{kUpdateFailedMessage}
                                                        : std::vector<std::string>{});

  // The next start keeps that pair and leaves no backup behind.
  options_.updater.hook = nullptr;
  server_.Offer({"1.0.0.9", NewMain()}, {"1.0.0.9", NewCore()});
  server_.SetManifestShape(sim::ManifestShape::Wrapped);  // nothing to update
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Read("TarvoClient"), isNew ? NewMain() : OldMain());
  EXPECT_EQ(Read("libHTTP.so"), isNew ? NewCore() : OldCore());
  EXPECT_EQ(StrayFiles({"TarvoClient", "libHTTP.so", "operator.xml", "retry.xml", "updatei.xml"}),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultTableTest, testing::ValuesIn(kRows), [](const testing::TestParamInfo<Row>& info) {
  std::string name = info.param.step;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST_F(StartTest, StepsOfATwoFileUpdateInOrder) {
  FailAtStep hook("none");
  options_.updater.hook = &hook;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(hook.seen, (std::vector<std::string>{"manifest", "download:TarvoClient", "download:libHTTP.so",
                                                 "unpack:TarvoClient", "unpack:libHTTP.so", "journal",
                                                 "backup:TarvoClient", "replace:TarvoClient", "backup:libHTTP.so",
                                                 "replace:libHTTP.so", "commit", "drop-backup:TarvoClient",
                                                 "drop-backup:libHTTP.so", "retry"}));
}

}  // namespace
}  // namespace start_test
