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
namespace syntax = orvalin::core::syntax;

namespace {

TEST(NestingLabel, CountsWhatTheUserNested) {
  struct Case {
    const char* name;
    std::string text;
    std::string label;
  };
  const std::vector<Case> cases = {
      {"parentheses", "run when (((x", "fewer than 3 nested parentheses"},
      {"closedOnesDoNotCount", "run when ((a) + ((b", "fewer than 3 nested parentheses"},
      {"inStringsAndComments", "x = \"(((\" # (((\n'''((('''\"\"\"(\"\"\" ((",
       "fewer than 2 nested parentheses"},
      {"escapedQuoteInString", "x = \"say \\\"(((\\\"\" ((", "fewer than 2 nested parentheses"},
      {"escapedQuoteEndsNoString", "x = \"a\\\"b\" ((", "fewer than 2 nested parentheses"},
      {"escapedDelimiterInLongString", "'''a\\'''((('''  ((", "fewer than 2 nested parentheses"},
      {"testCode", "mission M { test_code {{{ if (a) { b(\"}\"); \\}}} ( }}} aggregate { run when ((",
       "fewer than 2 nested parentheses"},
      {"dottedName", "run when (a.not.not.not", "fewer than 1 nested parentheses"},
      {"prefixOperators", "run when (not not - + abs ", "fewer than 5 nested prefix operators"},
      {"operandEndsARun", "not x and not not (", "fewer than 2 nested prefix operators"},
      {"blocks", "mission M { aggregate A { aggregate B { aggregate C {", "fewer than 4 nested blocks"},
      {"nonAscii", "x = \"\xc3\xa9\xf0\x9f\x98\x80\" ((", "fewer than 2 nested parentheses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The offset is in UTF-16 units, the text's end here.
    int32_t units = 0;
    for (size_t i = 0; i < c.text.size(); ++i)
      if ((static_cast<unsigned char>(c.text[i]) & 0xC0) != 0x80)
        units += (static_cast<unsigned char>(c.text[i]) >= 0xF0) ? 2 : 1;
    EXPECT_EQ(syntax::nestingLabel(c.text, units), c.label);
  }
}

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
    OrvalinCore core(std::make_shared<orvalin::core::BaseResourcesDir>("/nonexistent"));
    result = core.compile(makeSource(text, "M"), true);
  });
  return result;
}

TEST(NestingBound, CompilesAtTheBoundFromASmallStack) {
  // Far too deep: the failure names the parentheses and how many are open
  // where the bound was reached.
  const CompileResultPtr tooDeep = compileOnSmallThread(parenthesised(400));
  ASSERT_TRUE(tooDeep->isFailure());
  const auto& failure = *tooDeep->asFailure();
  std::smatch m;
  const std::regex label("fewer than ([0-9]+) nested parentheses");
  ASSERT_FALSE(failure.expectedList.empty());
  ASSERT_TRUE(std::regex_match(failure.expectedList.back(), m, label)) << failure.expectedList.back();
  const int bound = std::stoi(m[1]);
  EXPECT_EQ(failure.msg.rfind("Expected " + failure.expectedList.back() + ":", 0), 0u) << failure.msg;
  EXPECT_EQ(failure.msg.find("levels"), std::string::npos) << failure.msg;
  ASSERT_GT(bound, 50);

  // Just inside the bound the source parses; at it, it fails the same way.
  EXPECT_FALSE(compileOnSmallThread(parenthesised(bound - 1))->isFailure());
  const CompileResultPtr atBound = compileOnSmallThread(parenthesised(bound));
  ASSERT_TRUE(atBound->isFailure());
  EXPECT_EQ(atBound->asFailure()->expectedList.back(),
            "fewer than " + std::to_string(bound) + " nested parentheses");
}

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
