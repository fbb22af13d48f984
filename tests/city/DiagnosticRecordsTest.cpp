// Diagnostic record files under log/: names, counter, privacy, and records
// that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "CityFixture.h"
#include "city/DiagnosticRecords.h"
#include "platform/fs/AppFolder.h"
#include "terminal/CommonFunc.h"

namespace {

using city_test::CityFixture;

// Writes log records under a fixed clock and checks their file names, permissions and encryption,
// then reads them back. A name joins the working date, the clock's time and a four-digit counter.
// WriteRaw places files directly, bypassing the record writer, so the reader can be given empty,
// unreadable or foreign ones. Reading gives the first usable record and its path, and leaves that
// file in place.
class DiagnosticRecordsTest : public CityFixture {
 protected:
  void SetUp() override {
    CityFixture::SetUp();
    UseFakeTime().SetLocalTime(2024, 3, 1, 8, 30, 5);
  }

  std::vector<std::string> LogNames() const {
    std::vector<std::string> names;
    for (const auto& file : LogFiles()) names.push_back(file.filename().string());
    return names;
  }

  void WriteRaw(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(folder_ / "log");
    std::ofstream(folder_ / "log" / name, std::ios::binary) << bytes;
  }
};

// The name 202402290830050001 is the working date 20240229, not the clock's March 1, then 083005
// and counter 0001.
TEST_F(DiagnosticRecordsTest, NamesCarryDateTimeAndACounterThatRestartsWithEachLoad) {
  g_strWorkDate = "20240229";
  WriteLogRecord("first");
  WriteLogRecord("second");
  EXPECT_EQ(LogNames(), (std::vector<std::string>{"202402290830050001.log", "202402290830050002.log"}));

  LibraryExit();
  LibraryInit();
  // The counter is back at 1 after the reload, so within the same second the name would equal that
  // of "first".
  fakeTime_->Advance(std::chrono::seconds(1));
  WriteLogRecord("third");
  EXPECT_EQ(LogNames().back(), "202402290830060001.log");

  std::string path;
  EXPECT_EQ(ReadFirstLogRecord(path), "first");
  EXPECT_EQ(path, (folder_ / "log" / "202402290830050001.log").string());
}

TEST_F(DiagnosticRecordsTest, RecordsArePrivateAndEnciphered) {
  WriteLogRecord("131501 report text");
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder_ / "log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::string bytes;
  // The raw bytes must not show the text, while deciphering them must give it back unchanged.
  ASSERT_TRUE(platform::ReadWholeFile(files[0], bytes));
  EXPECT_EQ(bytes.find("report"), std::string::npos);
  EXPECT_EQ(DecryptRecord(bytes), "131501 report text");
}

// The clock's date, 20240301, takes the place of the unusable one. Listing the application folder
// shows that nothing but log was created beside the settings.
TEST_F(DiagnosticRecordsTest, AWorkingDateThatIsNoDateNeverBecomesAPath) {
  g_strWorkDate = "/../../x";
  WriteLogRecord("report");
  EXPECT_EQ(LogNames(), std::vector<std::string>{"202403010830050001.log"});
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"log", "operator.xml"}));
}

// An empty file and one that does not decipher come first by name. Both are renamed to .bad, so
// the next read does not meet them again, and the third record is returned.
TEST_F(DiagnosticRecordsTest, UnreadableRecordsAreSetAsideAndDoNotBlockTheRest) {
  WriteRaw("202401010000000001.log", "");
  WriteRaw("202401010000000002.log", "no cipher at all");
  WriteRaw("202401010000000003.log", EncryptRecord("third"));
  WriteRaw("202401010000000004.log", EncryptRecord("fourth"));
  std::string path;
  EXPECT_EQ(ReadFirstLogRecord(path), "third");
  EXPECT_EQ(path, (folder_ / "log" / "202401010000000003.log").string());
  EXPECT_EQ(LogNames(), (std::vector<std::string>{"202401010000000003.log", "202401010000000004.log"}));
  EXPECT_EQ(LogFiles(".bad").size(), 2u);
}

// The path is emptied when nothing is found, so a caller cannot go on with a stale one. The text
// in notes.txt is properly enciphered, so it is passed over for its name.
TEST_F(DiagnosticRecordsTest, NoRecordsGiveEmptyTextAndPath) {
  std::string path = "stale";
  EXPECT_EQ(ReadFirstLogRecord(path), "");
  EXPECT_EQ(path, "");
  WriteRaw("notes.txt", EncryptRecord("not a record"));
  EXPECT_EQ(ReadFirstLogRecord(path), "");
  EXPECT_EQ(path, "");
}

}  // namespace
