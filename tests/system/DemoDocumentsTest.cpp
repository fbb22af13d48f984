// The README shows the card control's demo page as the demo runs it: the
// text in the README is the file scripts/card-control gives the page host.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DemoDocuments, TheReadmeShowsTheCardControlPageAsItRuns) {
  const std::string readme = ReadFile(TARVO_SOURCE_DIR "/README.md");
  const std::string page = ReadFile(TARVO_SOURCE_DIR "/sim/pagehost/demo-page.txt");
  ASSERT_FALSE(page.empty());
  const std::string fence = "```text\n# sim/pagehost/demo-page.txt\n";
  const auto start = readme.find(fence);
  ASSERT_NE(start, std::string::npos) << "the README does not show sim/pagehost/demo-page.txt";
  const auto end = readme.find("```\n", start + fence.size());
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(start + fence.size(), end - start - fence.size()), page);
}

}  // namespace
