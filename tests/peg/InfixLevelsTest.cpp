// Levels of infix operators read in one loop in the quiet run must end as
// their composed rules do: the same value, the same end or failure offset,
// the same commit state for what encloses them, the same nesting failures.
#include "PegTestUtil.h"

#include "core/parsing/peg/InfixLevels.h"

namespace orvalin::peg::testing {
namespace {

// No text between tokens: the operators' own first bytes decide.
struct NoTrivia {
  static size_t skip(const Ctx&, size_t pos) { return pos; }
  static size_t skipText(std::string_view, size_t pos) { return pos; }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string chain(std::string&& first, Pairs&& pairs) {
  std::string out = "(" + first;
  for (auto& [op, e] : pairs) out += op + e;
  return out + ")";
}
std::string compare(std::string&& left, Pairs&& pairs) {
  return "<" + left + pairs.front().first + pairs.front().second + ">";
}

P<std::string> op(std::string_view text) { return capture(lit(text)); }

// or: "|"; and: "&" (at most two pairs); comparison: "<=" before "<", one
// pair; sum: "-" and "+"; product: "*" and "-*", which begins like "-" a
// level up: the deeper level tries its operator first.
struct Grammar {
  Rule<std::string> orLevel{"or"};
  Rule<std::string> andLevel{"and"};
  Rule<std::string> relLevel{"rel"};
  Rule<std::string> sumLevel{"sum"};
  Rule<std::string> productLevel{"product"};
  Rule<std::string> operand{"operand"};
  P<Unit> whole;

  Grammar() {
    defineInfixLevels<NoTrivia, std::string, std::string>(
        {{&orLevel, op("|"), -1, chain},
         {&andLevel, op("&"), 2, chain},
         {&relLevel, alt(op("<="), op("<")), 1, compare},
         {&sumLevel, alt(op("-"), op("+")), -1, chain},
         {&productLevel, alt(op("*"), op("-*")), -1, chain}},
        operand.p());
    // A name, or a parenthesised expression after a commit point.
    operand = alt(capture(charsWhileIn("a-z")), map(seq(lit("("), cut(), orLevel, lit(")")),
                                                    [](std::string&& e) { return "[" + e + "]"; }));
    // An expression that reads one operand and no pair commits nothing: the
    // choice may go on to "a?".
    whole = drop(seq(alt(seq(drop(orLevel), lit("!")), lit("a?")), end()));
    prepareShortcuts();
  }
};
const Grammar& grammar() {
  static const Grammar g;
  return g;
}

TEST(PegInfixLevels, TheLoopEndsAsTheComposedLevels) {
  struct Row {
    std::string text;
    bool ok;
    int32_t index;      // success: end; failure: failure offset
    std::string value;  // of a success
  };
  const Row rows[] = {
      {"a", true, 1, "a"},
      {"a|b|c", true, 5, "(a|b|c)"},
      {"a+b*c-d", true, 7, "(a+(b*c)-d)"},
      {"a-*b-c", true, 6, "((a-*b)-c)"},
      {"a<b+c|d", true, 7, "(<a<(b+c)>|d)"},
      {"a<=b", true, 4, "<a<=b>"},
      {"a<b<c", true, 3, "<a<b>"},
      {"a&b&c&d", true, 5, "(a&b&c)"},
      {"a&b&c|d&e", true, 9, "((a&b&c)|(d&e))"},
      {"(a|b)*c", true, 7, "([(a|b)]*c)"},
      {"a*(b<c)<d", true, 9, "<(a*[<b<c>])<d>"},
      {"a+", false, 2, ""},
      {"a+*b", false, 2, ""},
      {"a<b+(c", false, 6, ""},
      {"(a|b", false, 4, ""},
      {"a<", false, 2, ""},
      {"", false, 0, ""},
      {"-a", false, 0, ""},
  };
  const Grammar& g = grammar();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    for (bool shortcuts : {true, false}) {
      SCOPED_TRACE(shortcuts ? "quiet loop" : "composed");
      auto res = parse(r.text, g.orLevel, {.shortcuts = shortcuts});
      ASSERT_EQ(res.ok(), r.ok);
      EXPECT_EQ(res.index(), r.index);
      if (r.ok) {
        EXPECT_EQ(res.value(), r.value);
      }
    }
  }
}

// What encloses an expression sees it committed once it read a pair, and
// not after a lone operand.
TEST(PegInfixLevels, LeavesTheCommitStateOfTheComposedLevels) {
  struct Row {
    std::string text;
    bool ok;
    int32_t index;
  };
  const Row rows[] = {
      {"a!", true, 2},
      {"a?", true, 2},
      {"a+b?", false, 3},
      {"a<b&c?", false, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    for (bool shortcuts : {true, false}) {
      auto res = parse(r.text, grammar().whole, {.shortcuts = shortcuts});
      EXPECT_EQ(res.ok(), r.ok);
      EXPECT_EQ(res.index(), r.index);
    }
  }
}

// Near the nesting bound the loop gives way to the rules, which fail where
// the bound is passed; below it both read the same.
TEST(PegInfixLevels, MeetsTheNestingBoundWhereTheRulesMeetIt) {
  const std::string text = "(a+(b*(c<(d|e))))";
  for (int maxDepth = 1; maxDepth <= 40; ++maxDepth) {
    SCOPED_TRACE(maxDepth);
    auto quick = parse(text, grammar().orLevel, {.maxDepth = maxDepth});
    auto composed = parse(text, grammar().orLevel, {.maxDepth = maxDepth, .shortcuts = false});
    expectSameOutcome(quick, composed);
    if (::testing::Test::HasFatalFailure()) return;
    if (!quick.ok()) {
      EXPECT_EQ(quick.failure().trace().failure.msg(), composed.failure().trace().failure.msg());
    }
  }
}

}  // namespace
}  // namespace orvalin::peg::testing
