/*
 * Exercises the in-memory class registry tree through its public calls: keys addressed by
 * backslash-separated paths, values stored under them, and the text form that ToText writes and
 * FromText parses. Each test builds its own trees, by calls or from text, so no state passes from
 * one test to another. Refused input must give false or an empty optional, and several tests also
 * check that the tree stayed as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/RegistryTree.h"

namespace {

using platform::com::RegistryTree;
using Values = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

TEST(RegistryTree, WritesKeysDepthFirstWithEscapedValues) {
  RegistryTree tree;
  ASSERT_TRUE(tree.SetValue("CLSID\\{1}\\InprocServer32", "", "/opt/x/lib\"q\".so"));
  ASSERT_TRUE(tree.SetValue("CLSID\\{1}\\InprocServer32", "ThreadingModel", "Apartment"));
  ASSERT_TRUE(tree.CreateKey("CLSID\\{1}\\Programmable"));
  ASSERT_TRUE(tree.SetValue("a.b", "", std::string("C:\\dir\nline\ttab\r\x01\x7F\xB6\xC1")));
  ASSERT_TRUE(tree.SetValue("a.b", "we\"ird", "x"));
  // Parents such as [CLSID] get their own line although they were created only implicitly. The key
  // a.b was added last yet comes first, so the order is sorted and ignores letter case. Control
  // bytes and 0x7F become \x escapes, while 0xB6 and 0xC1 pass through raw.
  EXPECT_EQ(tree.ToText(),
            "; Tarvo class registry\n"
            "[a.b]\n"
            "@=\"C:\\\\dir\\nline\\ttab\\r\\x01\\x7F\xB6\xC1\"\n"
            "\"we\\\"ird\"=\"x\"\n"
            "[CLSID]\n"
            "[CLSID\\{1}]\n"
            "[CLSID\\{1}\\InprocServer32]\n"
            "@=\"/opt/x/lib\\\"q\\\".so\"\n"
            "\"ThreadingModel\"=\"Apartment\"\n"
            "[CLSID\\{1}\\Programmable]\n");

  const auto read = RegistryTree::FromText(tree.ToText());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->ToText(), tree.ToText());
  EXPECT_EQ(read->Value("a.b", ""), std::string("C:\\dir\nline\ttab\r\x01\x7F\xB6\xC1"));
  EXPECT_EQ(read->Value("a.b", "we\"ird"), "x");
  EXPECT_TRUE(read->HasKey("CLSID\\{1}\\Programmable"));
}

TEST(RegistryTree, NamesMatchInAnyLetterCaseAndKeepTheirFirstSpelling) {
  RegistryTree tree;
  ASSERT_TRUE(tree.SetValue("Clsid\\{ab}", "ThreadingModel", "Both"));
  // Reaches the key and value made above, so the data changes but the stored spelling does not.
  ASSERT_TRUE(tree.SetValue("CLSID\\{AB}", "THREADINGMODEL", "Apartment"));
  EXPECT_EQ(tree.Value("clsid\\{Ab}", "threadingmodel"), "Apartment");
  EXPECT_EQ(tree.SubKeys(""), Names{"Clsid"});
  EXPECT_EQ(tree.SubKeys("CLSID"), Names{"{ab}"});
  EXPECT_EQ(tree.Values("CLSID\\{AB}"), (Values{{"ThreadingModel", "Apartment"}}));
}

TEST(RegistryTree, DeletingATreeKeepsTheKeyAbove) {
  RegistryTree tree;
  ASSERT_TRUE(tree.SetValue("CLSID\\{1}\\InprocServer32", "", "/x.so"));
  ASSERT_TRUE(tree.SetValue("CLSID\\{2}", "", "other"));
  EXPECT_TRUE(tree.DeleteTree("clsid\\{1}"));
  EXPECT_FALSE(tree.HasKey("CLSID\\{1}"));
  EXPECT_FALSE(tree.HasKey("CLSID\\{1}\\InprocServer32"));
  EXPECT_EQ(tree.Value("CLSID\\{2}", ""), "other");
  EXPECT_TRUE(tree.DeleteTree("CLSID\\{2}"));
  EXPECT_TRUE(tree.HasKey("CLSID"));
  EXPECT_EQ(tree.SubKeys("CLSID"), Names{});

  EXPECT_FALSE(tree.DeleteTree("CLSID\\{3}"));
  EXPECT_FALSE(tree.DeleteTree("Nowhere\\{3}"));
  // The empty path stands for the root in SubKeys, but it cannot be used to delete everything.
  EXPECT_FALSE(tree.DeleteTree(""));
  EXPECT_TRUE(tree.HasKey("CLSID"));
}

TEST(RegistryTree, MalformedPathsAreRefused) {
  // The explicit length 3 keeps the zero byte, since a plain literal would end at "a".
  const std::string cases[] = {
      "", "\\a", "a\\", "a\\\\b", std::string("a\nb"), std::string("a\x7F"), std::string("a\0b", 3),
      // 65 keys: one more than a path may have.
      [] {
        std::string path = "k";
        for (int level = 1; level < 65; ++level) path += "\\k";
        return path;
      }()};
  for (const auto& path : cases) {
    // A fresh tree for each path lets Modified reveal even a partly created key.
    RegistryTree tree;
    EXPECT_FALSE(tree.CreateKey(path)) << path;
    EXPECT_FALSE(tree.SetValue(path, "", "x")) << path;
    EXPECT_FALSE(tree.Modified()) << path;
  }
}

TEST(RegistryTree, ModifiedOnlyByRealChanges) {
  auto tree = RegistryTree::FromText("[k]\n@=\"v\"\n");
  ASSERT_TRUE(tree.has_value());
  EXPECT_FALSE(tree->Modified());
  // "K" finds the existing "k", and the next line stores equal data, so neither counts as a
  // change.
  EXPECT_TRUE(tree->CreateKey("K"));
  EXPECT_TRUE(tree->SetValue("k", "", "v"));
  EXPECT_FALSE(tree->DeleteTree("missing"));
  EXPECT_FALSE(tree->Modified());
  EXPECT_TRUE(tree->SetValue("k", "", "w"));
  EXPECT_TRUE(tree->Modified());
}

TEST(RegistryTree, ReadsCommentsBlankLinesAndRepeatedSections) {
  // [A\B] reopens [a\b], and the last line needs no line end.
  const auto tree = RegistryTree::FromText("; a comment\n\n[a\\b]\n\"n\"=\"1\"\n[x]\n[A\\B]\n@=\"d\"");
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(tree->Values("a\\b"), (Values{{"", "d"}, {"n", "1"}}));
  EXPECT_TRUE(tree->HasKey("x"));
}

TEST(RegistryTree, MalformedTextIsRefused) {
  const char* cases[] = {
      "@=\"value before any key\"\n",
      "[unterminated\n",
      "[]\n",
      "[a\\\\b]\n",
      "[k]\n\"name\"\n",
      "[k]\n\"name\"=\n",
      "[k]\n@=\"open\n",
      "[k]\n@=\"bad \\q escape\"\n",
      "[k]\n@=\"short \\x4\"\n",
      "[k]\n@=\"x\" trailing\n",
      "[k]\n@ =\"x\"\n",
      "[k]\nname=\"x\"\n",
  };
  for (const char* text : cases) EXPECT_FALSE(RegistryTree::FromText(text).has_value()) << text;
}

}  // namespace
