// The page host program running page scripts against the registered test
// component, as a page's script would drive a control.
#include <gtest/gtest.h>

#include <string>

#include "ScratchRegistry.h"

namespace {

using com_tests::kProbeModule;
using com_tests::ScratchRegistry;

// Registers the component for the user alone, so the scripts run without any machine-wide
// registration. Each test starts from its own scratch hives.
class PageScript : public testing::Test {
 protected:
  void SetUp() override {
    const auto run = registry_.RegSvr({"-s", "-n", "-i:user", kProbeModule.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  ScratchRegistry registry_;
};

// Compares the whole transcript. Calls, gets, create and release print a line each, while
// comments, blank lines and expectations that hold print nothing. A failed call does not end the
// script: Missing has no expectation after it, and the program still exits with 0.
TEST_F(PageScript, ScriptCallsMembersByNameAndChecksTheirResults) {
  // The strings hold raw bytes, not UTF-8: the four bytes B6 C1 BF A8 are two characters, and
  // Length answers 4. Both kinds of expectation look at the latest call, so they can follow it in
  // either order, and a result code may be given by name or as a number.
  const auto run = registry_.Host(
      "# a page\n"
      "create ComProbe.Probe\n"
      "  call Echo \"\xB6\xC1\xBF\xA8 \\\"q\\\" \\\\ \\x01\"  \n"
      "expect \"\xB6\xC1\xBF\xA8 \\\"q\\\" \\\\ \\x01\"\n"
      "expect-hr S_OK\n"
      "\n"
      "call Add \"12\" 30\n"
      "expect 42\n"
      "get Name\n"
      "call Sign -5\n"
      "expect-hr S_FALSE\n"
      "expect -1\n"
      "call Refuse\n"
      "expect-hr 0x80004005\n"
      "expect empty\n"
      "call Quiet\n"
      "expect \"\"\n"
      "call Length \"\xB6\xC1\xBF\xA8\"\n"
      "expect 4\n"
      "call Add 1\n"
      "expect-hr DISP_E_BADPARAMCOUNT\n"
      "call Missing\n"
      "release\n");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "create ComProbe.Probe: ready\n"
            "Echo -> S_OK (0x00000000) \"\xB6\xC1\xBF\xA8 \\\"q\\\" \\\\ \\x01\"\n"
            "Add -> S_OK (0x00000000) 42\n"
            "Name -> S_OK (0x00000000) \"ComProbe\"\n"
            "Sign -> S_FALSE (0x00000001) -1\n"
            "Refuse -> E_FAIL (0x80004005) empty\n"
            "Quiet -> S_OK (0x00000000) \"\"\n"
            "Length -> S_OK (0x00000000) 4\n"
            "Add -> DISP_E_BADPARAMCOUNT (0x8002000E) empty\n"
            "Missing -> DISP_E_UNKNOWNNAME (0x80020006) empty\n"
            "release: module unloaded\n");
}

// The exit status tells the kind of problem: 1 for an expectation that does not hold, 2 for a
// statement that cannot be read, 3 for an object that cannot be created.
TEST_F(PageScript, ScriptEndsAtTheFirstProblemWithItsStatus) {
  struct Case {
    const char* script;
    int exitCode;
    const char* lastLine;
  };
  const Case cases[] = {
      {"create ComProbe.Probe\ncall Add 1 2\nexpect 4\ncall Echo \"not reached\"\n", 1, "line 3: expected 4, got 3"},
      {"create ComProbe.Probe\ncall Sign 1\nexpect-hr S_FALSE\n", 1,
       "line 3: expected S_FALSE (0x00000001), got S_OK (0x00000000)"},
      {"create ComProbe.Probe\ncall Echo \"x\"\nexpect \"x\" 1\n", 2, "line 3: malformed statement"},
      {"create ComProbe.Probe\ncall Echo \"open\n", 2, "line 2: malformed statement"},
      {"create ComProbe.Probe\ncall Add 1 2x\n", 2, "line 2: malformed statement"},
      {"create ComProbe.Probe\nget Name 1\n", 2, "line 2: malformed statement"},
      {"create ComProbe.Probe\nexpect-hr S_MAYBE\n", 2, "line 2: malformed statement"},
      {"jump\n", 2, "line 1: malformed statement"},
      {"create ComProbe.Wary\ncall Echo \"x\"\n", 3,
       "create ComProbe.Wary: E_ACCESSDENIED (0x80070005): the control is not safe for untrusted callers"},
      {"create Nobody.Home\n", 3, "create Nobody.Home: CO_E_CLASSSTRING (0x800401F3): Nobody.Home is not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto run = registry_.Host(c.script);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    std::string out = run.out;
    // The release at the end follows the failure when an object was made.
    const std::string release = "release: module unloaded\n";
    // Cut off only when present, since a script that never got an object has nothing to release.
    if (out.ends_with(release)) out.resize(out.size() - release.size());
    EXPECT_TRUE(out.ends_with(std::string(c.lastLine) + "\n")) << run.out;
  }
}

}  // namespace
