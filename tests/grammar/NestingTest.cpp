// Nesting is bounded: parentheses, prefix operators and aggregates in
// aggregates past the bound fail as syntax failures (never a stack overflow),
// while long flat chains and long statement lists are loops and unbounded.
#include <gtest/gtest.h>

#include "GrammarTestUtil.h"

namespace orvalin {
namespace {

using grammartest::repeat;

std::string missionBreakingIf(const std::string& condition) {
  return "mission m {\n  break if (" + condition + ")\n}\n";
}

std::string nestedAggregates(int n) {
  return "mission m {\n" + repeat("aggregate { run in parallel\n", n) + repeat("}\n", n) + "}\n";
}

struct Deep {
  std::string what;
  std::string text;
  bool parses;
};

class Nesting : public ::testing::TestWithParam<Deep> {};

TEST_P(Nesting, IsBounded) {
  const Deep& d = GetParam();
  auto r = parser::parse(d.text);
  if (d.parses) {
    EXPECT_TRUE(r.ok()) << r.failure().msg();
    return;
  }
  ASSERT_FALSE(r.ok());
  const peg::Failure& f = r.failure();
  EXPECT_TRUE(f.depthExceeded());
  const std::string label = "nesting of at most " + std::to_string(parser::kMaxNesting) + " levels";
  EXPECT_EQ(f.label(), label);
  EXPECT_EQ(f.msg().rfind("Expected " + label + ":", 0), 0u) << f.msg();
  // The verbose re-run ends the same way.
  EXPECT_TRUE(f.trace().failure.depthExceeded());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Nesting,
    ::testing::Values(
        Deep{"parentheses 80", missionBreakingIf(repeat("(", 80) + "x" + repeat(")", 80)), true},
        Deep{"parentheses 100000", missionBreakingIf(repeat("(", 100000) + "x" + repeat(")", 100000)), false},
        Deep{"unclosed parentheses 100000", missionBreakingIf(repeat("(", 100000)), false},
        Deep{"prefix operators 300", missionBreakingIf(repeat("not ", 300) + "x"), true},
        Deep{"prefix operators 100000", missionBreakingIf(repeat("not ", 100000) + "x"), false},
        Deep{"mixed 100000", missionBreakingIf(repeat("abs(not ", 100000) + "x"), false},
        Deep{"aggregates 100", nestedAggregates(100), true},
        Deep{"aggregates 50000", nestedAggregates(50000), false},
        Deep{"flat chain 200000", missionBreakingIf("a" + repeat(" + a", 200000) + " > 0 m"), true},
        Deep{"statement list 50000",
             "mission m {\n" + repeat("aggregate { run in parallel }\n", 50000) + "}\n", true}),
    [](const ::testing::TestParamInfo<Deep>& i) {
      std::string n = i.param.what;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(Nesting, ThePrefixChainKeepsItsOrder) {
  // Written first, outermost: the recursion that bounds the chain builds the
  // same tree as a loop would.
  auto run = parser::runRule("not abs isNaN elapsed x", exprParser::rules().orExpression);
  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(grammartest::summary(run.result.value()), "(not (abs (isNaN (elapsed x))))");
}

}  // namespace
}  // namespace orvalin
