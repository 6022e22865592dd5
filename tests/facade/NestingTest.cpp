// The grammar's nesting bound as the user reads it, and compiles at the
// bound from a thread whose own stack would never reach it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/cutil/StackThread.h"

using orvalin::core::CompileResultPtr;
using orvalin::core::OrvalinCore;
using orvalin::dsl::makeSource;

namespace {

// Wraps one condition in the given number of parentheses. They are balanced, so a failure comes
// from the depth and not from a missing bracket.
std::string parenthesised(int depth) {
  return "mission M {\n  behavior Pilot:Loiter {\n    run when " +
         std::string(static_cast<size_t>(depth), '(') + " battery_charge > 30 % " +
         std::string(static_cast<size_t>(depth), ')') + "\n  }\n}\n";
}

// Every compile below starts on a thread of 256 KB, far too small for the
// bound, and must still end in a result.
CompileResultPtr compileOnSmallThread(const std::string& text) {
  CompileResultPtr result;
  orvalin::cutil::runWithStack(256 * 1024, [&] {
    // A syntax-only compile gets by without the base tables, so the directory need not exist.
    OrvalinCore core(std::make_shared<orvalin::core::BaseResourcesDir>("/nonexistent"));
    result = core.compile(makeSource(text, "M"), true);
  });
  return result;
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string inBehavior(const std::string& before, const std::string& body) {
  return "mission M {\n" + before + "  behavior Pilot:Loiter {\n" + body + "\n  }\n}\n";
}

// What was open where the bound was reached, as the user wrote it: brackets
// inside strings, comments and test code are text, not nesting.
TEST(NestingBound, NamesWhatTheUserNested) {
  // The bound is shared by all that is open, so the number depends on the mix: 98 parentheses in a
  // plain run when, 97 inside six blocks. Where prefixes and parentheses mix, the kind with more
  // open is named: one not before each bracket gives 88 against 89 and names the parentheses, two
  // give 160 against 81 and name the prefixes.
  struct Case {
    const char* name;
    std::string text;
    std::string label;  // the last expected item
    std::string msg;
  };
  const std::string deep = times("(", 400) + " x " + times(")", 400);
  const std::vector<Case> cases = {
      {"parentheses", inBehavior("", "    run when " + deep), "fewer than 98 nested parentheses",
       "Expected fewer than 98 nested parentheses:3:112, found \"\""},
      {"unclosedParentheses", inBehavior("", "    run when " + times("(", 400)),
       "fewer than 98 nested parentheses", "Expected fewer than 98 nested parentheses:3:112, found \"\""},
      {"bracketsInStrings",
       inBehavior("  behavior Pilot:Loiter {\n    '''((( {{{ \\''' ((( '''\n    run in sequence\n"
                  "    label \"(((\"\n    label \"\\\"((\"\n  }\n",
                  "    run when " + deep),
       "fewer than 98 nested parentheses", "Expected fewer than 98 nested parentheses:9:112, found \"\""},
      {"bracketsInComments",
       "mission M { # ((( {{{\n  # (( {\n  behavior Pilot:Loiter { # ((((\n    run when (# (((\n" + deep +
           ")\n  }\n}\n",
       "fewer than 98 nested parentheses", "Expected fewer than 98 nested parentheses:5:98, found \"\""},
      {"bracketsInTestCode",
       inBehavior("  test_code valgrind {{{ if (a) { b(\"}\"); \\}}} ( }}}\n", "    run when " + deep),
       "fewer than 98 nested parentheses", "Expected fewer than 98 nested parentheses:4:112, found \"\""},
      {"nonAsciiBefore", inBehavior("", "    '''\xc3\xa9\xf0\x9f\x98\x80 ((('''\n    run when " + deep),
       "fewer than 98 nested parentheses", "Expected fewer than 98 nested parentheses:4:112, found \"\""},
      {"whileClause", inBehavior("", "    run while (" + deep + ")"), "fewer than 99 nested parentheses",
       "Expected fewer than 99 nested parentheses:3:114, found \"\""},
      {"prefixOperators", inBehavior("", "    run when (" + times("not ", 3000) + "x)"),
       "fewer than 876 nested prefix operators",
       "Expected fewer than 876 nested prefix operators:3:3519, found \"\""},
      {"prefixAfterAnOperand", inBehavior("", "    run when (x and " + times("abs ", 3000) + "x)"),
       "fewer than 876 nested prefix operators",
       "Expected fewer than 876 nested prefix operators:3:3525, found \"\""},
      {"elapsedIsAPrefix", inBehavior("", "    run when (" + times("elapsed ", 3000) + "x)"),
       "fewer than 875 nested prefix operators",
       "Expected fewer than 875 nested prefix operators:3:7015, found \"\""},
      {"prefixesAndParentheses",
       inBehavior("", "    run when (" + times("not (", 500) + "x" + times(")", 501)),
       "fewer than 89 nested parentheses", "Expected fewer than 89 nested parentheses:3:455, found \"\""},
      {"twoPrefixesAParenthesis",
       inBehavior("", "    run when (" + times("not not (", 300) + "x" + times(")", 301)),
       "fewer than 160 nested prefix operators",
       "Expected fewer than 160 nested prefix operators:3:735, found \"\""},
      {"blocks", "mission m {\n" + times("aggregate { run in parallel\n", 600) + times("}\n", 600) + "}\n",
       "fewer than 224 nested blocks", "Expected fewer than 224 nested blocks:224:12, found \"\""},
      {"blocksAfterBracesInText",
       "mission m {\n  '''{{{{'''\n" + times("aggregate { run in parallel\n  # {{{{{\n", 600) +
           times("}\n", 600) + "}\n",
       "fewer than 223 nested blocks", "Position 447:1, found \"\""},
      {"parenthesesInBlocks",
       "mission m {\n" + times("aggregate { run in parallel\n", 6) + "  break if (" + deep + ")\n" +
           times("}\n", 6) + "}\n",
       "fewer than 97 nested parentheses", "Expected fewer than 97 nested parentheses:8:109, found \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CompileResultPtr r = compileOnSmallThread(c.text);
    ASSERT_TRUE(r->isFailure());
    const auto& failure = *r->asFailure();
    // Taking the last item of an empty list is undefined, so the test stops here if there is none.
    ASSERT_FALSE(failure.expectedList.empty());
    EXPECT_EQ(failure.expectedList.back(), c.label);
    EXPECT_EQ(failure.msg, c.msg);
  }
}

// Takes the bound from the message of a hopeless case and then tries both sides of it, so this
// test holds for other bounds too.
TEST(NestingBound, CompilesAtTheBoundFromASmallStack) {
  // Far too deep: the failure names the parentheses and how many are open
  // where the bound was reached.
  const CompileResultPtr tooDeep = compileOnSmallThread(parenthesised(400));
  ASSERT_TRUE(tooDeep->isFailure());
  const auto& failure = *tooDeep->asFailure();
  // The matches point into the label's own text, which tooDeep keeps alive.
  std::smatch m;
  const std::regex label("fewer than ([0-9]+) nested parentheses");
  ASSERT_FALSE(failure.expectedList.empty());
  ASSERT_TRUE(std::regex_match(failure.expectedList.back(), m, label)) << failure.expectedList.back();
  const int bound = std::stoi(m[1]);
  // Searching backwards from position 0 can match just at the start, so this checks how the
  // message begins.
  EXPECT_EQ(failure.msg.rfind("Expected " + failure.expectedList.back() + ":", 0), 0u) << failure.msg;
  EXPECT_EQ(failure.msg.find("levels"), std::string::npos) << failure.msg;
  // Keeps the bound useful for real conditions, and the depth used next positive.
  ASSERT_GT(bound, 50);

  // Just inside the bound the source parses; at it, it fails the same way.
  EXPECT_FALSE(compileOnSmallThread(parenthesised(bound - 1))->isFailure());
  // With a bound of 98, 97 parentheses parse and 98 fail. The failure names 98 again, as it did
  // for 400, so the number does not depend on how far the source goes beyond the bound.
  const CompileResultPtr atBound = compileOnSmallThread(parenthesised(bound));
  ASSERT_TRUE(atBound->isFailure());
  EXPECT_EQ(atBound->asFailure()->expectedList.back(),
            "fewer than " + std::to_string(bound) + " nested parentheses");
}

// The pattern leaves the number open, so this test checks the wording alone and keeps passing when
// the bound changes. The 3000 operators stand on one line without brackets between them, so depth
// comes from the prefixes and not from the single parenthesis around them.
TEST(NestingBound, PrefixOperatorsAreNamed) {
  std::string nots;
  for (int i = 0; i < 3000; ++i) nots += "not ";
  const CompileResultPtr r =
      compileOnSmallThread("mission M {\n  behavior Pilot:Loiter {\n    run when (" + nots + "x)\n  }\n}\n");
  ASSERT_TRUE(r->isFailure());
  ASSERT_FALSE(r->asFailure()->expectedList.empty());
  EXPECT_TRUE(std::regex_match(r->asFailure()->expectedList.back(),
                               std::regex("fewer than [0-9]+ nested prefix operators")))
      << r->asFailure()->expectedList.back();
}

}  // namespace
