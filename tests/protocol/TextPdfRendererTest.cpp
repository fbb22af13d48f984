// The receipt's text laid out as PDF, read back with poppler's pdftotext.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/AppFolder.h"
#include "platform/print/TextPdfRenderer.h"
#include "sim/printserver/PrivateCupsd.h"
#include "support/TestAppFolder.h"

namespace {

// Extract takes the text through the whole chain: it renders the PDF, writes it to out.pdf in the
// test's own folder and returns what pdftotext prints on standard output. A failed render ends it
// early with an empty string. A failed write or tool run is recorded without stopping the test, so
// later text checks may fail as a consequence.
class TextPdfRendererTest : public ::testing::Test {
 protected:
  // The text of the rendered PDF, pages separated by "\f".
  std::string Extract(const std::string& utf8) {
    const auto pdf = platform::RenderTextAsPdf(utf8);
    EXPECT_TRUE(pdf.has_value());
    if (!pdf) return {};
    const auto file = folder_ / "out.pdf";
    EXPECT_TRUE(platform::WriteFileAtomically(file, *pdf));
    std::string text;
    if (sim::PrivateCupsd::Run({"pdftotext", "-layout", "-enc", "UTF-8", file.string(), "-"}, {}, &text) != 0) {
      ADD_FAILURE() << "pdftotext could not read the PDF";
    }
    return text;
  }

  // From C++20 on, u8 literals are char8_t and do not convert to std::string. The cast keeps the
  // bytes as they are.
  static std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

  testing_support::TestAppFolder folder_;
};

TEST_F(TextPdfRendererTest, KeepsChineseTextAndItsLines) {
  const std::string text = Extract(U8(u8"充值凭证\r\n卡号:\t31010001\n金额: 50.00 元\n"));
  EXPECT_NE(text.find(U8(u8"充值凭证")), std::string::npos) << text;
  EXPECT_NE(text.find(U8(u8"金额: 50.00 元")), std::string::npos) << text;
  EXPECT_NE(text.find("31010001"), std::string::npos) << text;
  EXPECT_LT(text.find(U8(u8"充值凭证")), text.find(U8(u8"金额")));
}

TEST_F(TextPdfRendererTest, WrapsLongLinesAndStartsNewPages) {
  std::string lines;
  for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::string wide(150, 'w');
  const std::string text = Extract(lines + wide + "\n\fafter break\n");
  // 60 lines fill more than one page; the form feed starts another.
  std::size_t pages = 0;
  // pdftotext ends each page with a form feed, the last one included, so the count equals the
  // number of pages.
  for (const char c : text) pages += c == '\f' ? 1 : 0;
  EXPECT_EQ(pages, 3u) << text;
  EXPECT_NE(text.find("line 60"), std::string::npos);
  EXPECT_EQ(text.find(wide), std::string::npos) << "a line wider than the page was not wrapped";
  EXPECT_NE(text.find(std::string(60, 'w')), std::string::npos);
  // The search starts at size - 2 to skip the form feed that closes the last page, and so finds
  // the one before it.
  EXPECT_GT(text.find("after break"), text.rfind('\f', text.size() - 2));
}

// B3 is a continuation byte with no lead, and E4 is a lead byte followed by a space, so neither
// decodes. Each gives its own question mark.
TEST_F(TextPdfRendererTest, PrintsBytesThatAreNotUtf8AsQuestionMarks) {
  const std::string text = Extract("ok \xB3\xE4 end\n");
  EXPECT_NE(text.find("ok ?? end"), std::string::npos) << text;
}

}  // namespace
