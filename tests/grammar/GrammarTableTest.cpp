// The grammar tables: a text, the rule it is read with, and what must come
// of it: the tree (in the compact form of GrammarTestUtil) and the text left
// unread, or the failure's line:column, whether it was committed (final for
// every enclosing choice) and every expected item listed at the failure
// offset, in attempt order. This file holds the test and the expression
// rows; ClauseCasesTest.cpp and ElementCasesTest.cpp hold the others (one
// table would be one huge function for the compiler).
#include <gtest/gtest.h>

#include <optional>

#include "GrammarTestUtil.h"

namespace orvalin {

namespace grammartest {

// Runs once for every row of every suite instantiated from GrammarCase, so each row is a test of
// its own and a failing row does not hide those after it. The steps are fixed: find the entry's
// rule, parse the row's text with it, then compare the result with what the row promises. New
// behaviour is therefore covered by adding a row, and this body needs a change only when rows gain
// a new kind of expectation.
TEST_P(GrammarCase, ParsesAsExpected) {
  const Case& c = GetParam();
  // Two kinds of failure meet here and must stay apart. An empty optional says the row names an
  // entry that the map in GrammarEntries.cpp lacks, which is a mistake in the table. A parse that
  // fails is a filled optional whose Outcome has ok false, which is just what a fails row wants.
  // The row "()" read with "expr", for instance, must come back filled, with its failure at 1:2.
  const std::optional<Outcome> o = runEntry(c.entry, c.source);
  // This has to be an ASSERT and not an EXPECT: it leaves the test body at once, so the
  // dereference below is never reached with an empty optional. The message prints the entry name,
  // so a misspelt one can be found in the table.
  ASSERT_TRUE(o.has_value()) << "no entry rule " << c.entry;
  // The ASSERT macros inside expectOutcome return from that function alone, not from this test. It
  // does no harm while the call is the last statement, but anything added after it would also run
  // when a row has already failed, unless it checks for a fatal failure first.
  expectOutcome(c, *o);
}

}  // namespace grammartest

namespace {

using grammartest::Case;
using grammartest::cat;
using grammartest::fails;
using grammartest::GrammarCase;
using grammartest::kCommitted;
using grammartest::kOperandStart;
using grammartest::kUncommitted;
using grammartest::ok;

// An ok row need not read its whole text: "a < b < c" gives "(a < b)" and leaves " < c", since a
// relation takes one comparison, and "x[]" gives "x" and leaves "[]". The rest is compared
// exactly, with its leading blank. A position may lie one past the end: "a or" has four characters
// and fails at 1:5. An empty expected list is a claim too, as in "a + * b": it passes only if no
// item was listed there. Order counts in these lists, but repeats are removed before comparing.
const Case kGrammarCases[] = {
    ok("expr", "a", "a", ""),
    ok("expr", "a + b - c", "(a + b - c)", ""),
    ok("expr", "a * b + c * d", "((a * b) + (c * d))", ""),
    ok("expr", "a or b and c", "(a or (b and c))", ""),
    ok("expr", "a < b + c", "(a < (b + c))", ""),
    ok("expr", "a <= b", "(a <= b)", ""),
    ok("expr", "a < b < c", "(a < b)", " < c"),
    ok("expr", "a = b", "a", " = b"),
    ok("expr", "a % b", "(a % b)", ""),
    ok("expr", "a mod b", "(a mod b)", ""),
    ok("expr", "a MOD b", "a", " MOD b"),
    ok("expr", "a Or b", "a", " Or b"),
    ok("expr", "a modulo", "a", " modulo"),
    ok("expr", "a or\n  b", "(a or b)", ""),
    ok("expr", "a # left\n  # more\n  + b", "(a + b)", ""),
    fails("expr", "a or", "1:5", kCommitted, cat({"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("expr", "a + * b", "1:4", kCommitted, {}),
    fails("expr", "a +* b", "1:4", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("expr", "a < ", "1:5", kCommitted, cat({"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\""}, kOperandStart)),
    ok("expr", "not a == b", "((not a) == b)", ""),
    ok("expr", "(a or b) and c", "(paren((a or b)) and c)", ""),
    ok("expr", "not not x", "(not (not x))", ""),
    ok("expr", "not abs x", "(not (abs x))", ""),
    ok("expr", "abs(x - y)", "(abs paren((x - y)))", ""),
    ok("expr", "absx", "absx", ""),
    ok("expr", "notReady", "notReady", ""),
    ok("expr", "isNaN v", "(isNaN v)", ""),
    ok("expr", "isnan v", "isnan", " v"),
    ok("expr", "elapsed t", "(elapsed t)", ""),
    ok("expr", "elapsed_", "elapsed_", ""),
    ok("expr", "elapsed_x", "elapsed_x", ""),
    ok("expr", "((x))", "paren(paren(x))", ""),
    ok("expr", "not a and b", "((not a) and b)", ""),
    ok("expr", "not a < b", "((not a) < b)", ""),
    ok("expr", "abs x * y", "((abs x) * y)", ""),
    fails("expr", "(x", "1:3", kCommitted,
          {"[a-z]",  "[A-Z]",  "[0-9]",  "\"_\"",  "\".\"", "\"$\"", "[ \\t]",  "\"\\n\"", "[ \\t\\n]",
           "\"#\"",  "\":\"",  "\"[\"",  "\"*\"",  "\"/\"", "\"%\"", "\"mod\"", "\"+\"",   "\"-\"",
           "\"<=\"", "\">=\"", "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"",  "\")\""}),
    fails("expr", "()", "1:2", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("expr", "-x", "1:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"abs\"", "\"isNaN\"", "\"not\"", "\"elapsed\"", "\"true\"", "\"false\"",
           "\"called\"", "\"\\\"\"", "\"elapsed_\"", "\"nan\"", "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]",
           "\"_\"", "\"(\""}),
    fails("expr", "not )", "1:4", kCommitted, {}),
    fails("expr", "not)", "1:4", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("expr", "", "1:1", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    ok("expr", "true", "true", ""),
    ok("expr", "True", "True", ""),
    ok("expr", "trueValue", "trueValue", ""),
    ok("expr", "called", "called", ""),
    ok("expr", "\"on\"", "\"on\"", ""),
    ok("expr", "5 meter", "5 meter", ""),
    ok("expr", "5meter", "5 meter", ""),
    ok("expr", "-2.5 m", "-2.5 m", ""),
    ok("expr", "NaN m", "NaN m", ""),
    ok("expr", "50 %", "50 %", ""),
    ok("expr", "5 % 3 m", "5 %", " 3 m"),
    ok("expr", "$speed m/s", "$speed m/s", ""),
    ok("expr", "$1", "$1", ""),
    ok("expr", "customUri \"nav/a\"", "customUri:\"nav/a\"", ""),
    fails("expr", "5)", "1:2", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("expr", "5*", "1:2", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("expr", "5", "1:2", kCommitted,
          {"[0-9]", "\".\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"",
           "<:unit"}),
    fails("expr", "5 and y", "1:2", kCommitted, {"[0-9]", "\".\"", "<:unit"}),
    fails("expr", "$speed)", "1:7", kCommitted,
          {"[a-z]", "[A-Z]", "\"_\"", "[ \\t\\n]", "\"#\"", "\"%\"", "\"1\"", "<:unit"}),
    fails("expr", "customUri x", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("expr", "customUri", "1:10", kCommitted, {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    ok("idExpression", "x", "x", ""),
    ok("idExpression", "p:x", "p:x", ""),
    ok("idExpression", "p : x", "p:x", ""),
    ok("idExpression", "x[3]", "x[3]", ""),
    ok("idExpression", "x[i]", "x[i]", ""),
    ok("idExpression", "p:x[i]", "p:x[i]", ""),
    ok("idExpression", "x[]", "x", "[]"),
    ok("idExpression", "x[1..2]", "x", "[1..2]"),
    ok("idExpression", "a:b:c", "a:b", ":c"),
    ok("idExpression", "a.b", "a.b", ""),
    fails("idExpression", "p: 5", "1:4", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("idExpression", "true", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    ok("defineArgExpression", "true", "true", ""),
    ok("defineArgExpression", "10 m", "10 m", ""),
    ok("defineArgExpression", "customUri \"u\"", "customUri:\"u\"", ""),
    ok("defineArgExpression", "p:x[2]", "p:x[2]", ""),
    ok("defineArgExpression", "x + 1 m", "x", " + 1 m"),
    fails("defineArgExpression", "5,", "1:2", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("defineArgExpression", "customUri 5", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("defineArgExpression", "\"s\"", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("defineArgExpression", "(x)", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    ok("arrayExpression", "[true]", "[true]", ""),
    ok("arrayExpression", "[1 m, 2 m, 3 m]", "[1 m, 2 m, 3 m]", ""),
    ok("arrayExpression", "[a, p:b[2], x.y]", "[a, p:b[2], x.y]", ""),
    ok("arrayExpression", "{0..2: 1 m}", "{0..2: 1 m}", ""),
    ok("arrayExpression", "{0..1: true, 2..3: false}", "{0..1: true, 2..3: false}", ""),
    ok("arrayExpression", "{0..1: true, 2..3: false,}", "{0..1: true, 2..3: false}", ""),
    ok("arrayExpression", "{0..1: [true, false]}", "{0..1: [true, false]}", ""),
    ok("arrayExpression", "{3..1: x}", "{3..1: x}", ""),
    ok("arrayExpression", "{007..9: x}", "{007..9: x}", ""),
    ok("arrayExpression", "{ 0 .. 1 : x }", "{0..1: x}", ""),
    fails("arrayExplicitExpression", "[]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExplicitExpression", "[true,]", "1:6", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayExplicitExpression", "[[true]]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExplicitExpression", "[1, 2]", "1:3", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("arrayExplicitExpression", "[x + 1 m]", "1:4", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\",\"", "\"]\""}),
    fails("arrayRangesExpression", "{0..1: x,,}", "1:10", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "\"}\""}),
    fails("arrayRangesExpression", "{}", "1:2", kUncommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("arrayRangesExpression", "{1: x}", "1:3", kUncommitted, {"[0-9]", "[ \\t\\n]", "\"#\"", "\"..\""}),
    fails("arrayRangesExpression", "{0..1: {2..3: x}}", "1:7", kUncommitted, {}),
    fails("arrayRangesExpression", "{0..1:{2..3: x}}", "1:7", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExpression", "x", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"[\"", "\"{\""}),
    fails("arrayRangesExpression", "{0..1: x y}", "1:10", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\",\"", "\"}\""}),
};

// Each row becomes one test, named by its index since no name generator is given:
// "Expressions/GrammarCase.ParsesAsExpected/6" is the row "a < b < c", counting from 0. A row
// inserted in the middle shifts the numbers of all later ones, so a test filter that picks a row
// by number has to be adjusted. The prefix Expressions keeps these names apart from those of other
// instantiations of GrammarCase, and each needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Expressions, GrammarCase, ::testing::ValuesIn(kGrammarCases));

}  // namespace
}  // namespace orvalin
