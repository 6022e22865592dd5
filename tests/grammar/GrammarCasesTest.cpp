// One table of grammar cases: a text, the rule it is read with, and what
// must come of it: the tree (in the compact form of GrammarTestUtil) and the
// text left unread, or the failure's line:column, whether it was committed
// (final for every enclosing choice) and every expected item listed at the
// failure offset, in attempt order.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "GrammarTestUtil.h"

namespace orvalin {
namespace {

using grammartest::Case;
using grammartest::cat;
using grammartest::kOperandStart;
using grammartest::fails;
using grammartest::kCommitted;
using grammartest::kUncommitted;
using grammartest::ok;
using grammartest::Outcome;

using Runner = std::function<Outcome(std::string_view)>;

// Wraps a rule of whatever type R in the one Runner type, so that rules of different types can
// share a map. The rule is taken by reference and not copied: it has to outlive the returned
// Runner. Passing a temporary, such as a freshly built kw("x"), would compile but leave a dangling
// reference.
template <class R>
Runner runner(const R& rule) {
  // The capture refers to the rule object itself, so it stays valid after this function returns
  // for as long as that object lives. The text is passed on as a view, so the caller's string has
  // to live through the call.
  return [&rule](std::string_view text) { return grammartest::run(text, rule); };
}

// Maps the entry name used in the first field of a table row to the code that runs the rule. The
// map is built on the first call and shared by all later ones. A rule can be used in a row only
// after it has been given a key here; the key is a plain string and need not equal the member's
// name, as "expr" shows.
const std::map<std::string, Runner>& entries() {
  // The lambda is called on the spot, which lets the map be filled step by step and still be const
  // afterwards. Initialization of a local static runs once, even if several threads arrive
  // together.
  static const std::map<std::string, Runner> m = [] {
    // The runners keep references to members of this object after the lambda has returned, so it
    // has to be the long-lived grammar itself. Taking a local copy here would leave every runner
    // dangling.
    const parser::Grammar& g = parser::grammar();
    // Only a shorter name for a part of g, with the same lifetime, so references to its members
    // are as durable as those to members of g.
    const exprParser::Rules& e = g.expr;
    // Filled through operator[], which silently replaces an earlier runner if a key is used twice.
    // Keep the keys distinct, or rows will run against the wrong rule without any message about
    // the clash.
    std::map<std::string, Runner> r;
    // The only entry that reads a complete document. Its printed tree adds the trailing text, such
    // as "# the end\n", then one list and three sets, all empty in these rows. Text left after the
    // first unit is a failure here and not a remainder: a second top-level aggregate on the next
    // line is refused at 2:1, where end-of-input is expected.
    r["orvalin"] = runner(g.orvalin);
    // Starts at the loosest operator, "or", and so covers whole expressions. Comparisons do not
    // chain: "a < b < c" gives (a < b) and leaves " < c". The same leftover turns into a failure
    // when something must follow, as in "break if (a < b < c)", refused at 2:19 because ")" is
    // missing. Operator words are matched by case, so "a MOD b" stops after a.
    r["expr"] = runner(e.orExpression);
    // At most one prefix is read, so "a:b:c" gives a:b and leaves ":c". The index is optional:
    // when it cannot be read, as in "x[1..2]", the name alone succeeds and the bracket stays
    // unread. A prefix without a name, "p: 5", fails uncommitted at 1:4.
    r["idExpression"] = runner(e.idExpression);
    // Reads a single value and no operators, so "x + 1 m" gives x and leaves " + 1 m". Strings and
    // parentheses are refused at 1:1 uncommitted, but a number without a unit is committed: "5,"
    // fails at 1:2 and no other alternative gets a chance.
    r["defineArgExpression"] = runner(e.defineArgExpression);
    // Accepts both array forms, the bracketed list and the braced ranges, which is why "x" is
    // refused with both "[" and "{" in the list. The comma after the last range leaves no trace in
    // the tree: "{0..1: true, 2..3: false,}" prints the same as without it.
    r["arrayExpression"] = runner(e.arrayExpression);
    // Runs the bracketed form without its braced alternative, so the expected lists hold items of
    // this form alone. Unlike ranges, it takes no trailing comma: "[true,]" fails at 1:6, the
    // comma itself, where only blanks, a comment or "]" are expected. Lists do not nest, so
    // "[[true]]" fails at 1:2.
    r["arrayExplicitExpression"] = runner(e.arrayExplicitExpression);
    // Runs the braced form alone. One trailing comma is allowed but not two: in "{0..1: x,,}" the
    // second comma, at 1:10, is refused. A range may hold a bracketed list but no further ranges.
    // The two rows for that both fail at 1:7, yet in one that column is the blank and in the other
    // the inner brace, so their expected lists differ.
    r["arrayRangesExpression"] = runner(e.arrayRangesExpression);
    // An index is one unsigned integer or one plain name. "[-1]" fails at 1:2, while "[p:x]" and
    // "[i+1]" get past the name and fail at 1:3. All these failures are uncommitted, which fits
    // idExpression giving the bracket back when the index does not read.
    r["arrayAccess"] = runner(g.arrayAccess);
    // The colon belongs to the name, so "Helm:TrackLine" comes back as one piece of text. On
    // failure the label <:behaviorId is listed after the single characters that were tried,
    // because the list keeps attempt order.
    r["behaviorId"] = runner(g.behaviorId);
    // After the keyword a failure is committed: "service = fast" fails at 1:10, the blank after
    // "=", with the label <:serviceName. The name has to end cleanly, so "multi.x" is refused at
    // the same place. The case of an accepted name is kept, as in EXPRESS, but the keyword itself
    // must be in lower case.
    r["service"] = runner(g.service);
    // The "~" decides the clause: "x" is refused uncommitted at 1:1, but "~5" is committed at 1:2,
    // since after the mark only a unit may follow.
    r["withUnits"] = runner(g.withUnits);
    // Chooses between a customUri with its quoted string and an ordinary name with optional prefix
    // and index. Having read the word customUri commits: "customUri x" fails at 1:11 and is not
    // read again as a variable that happens to be called customUri.
    r["qidOrIdExpression"] = runner(g.qidOrIdExpression);
    // One key serves two rules. Only a text that begins with "output" at its very first character
    // goes to the output rule; everything else, including the misspelt "argumentsx { }", goes to
    // the arguments rule. A row for the output section therefore must not start with blanks or a
    // comment. The conditional operator also needs both rules to have a common type.
    r["defineArgs"] = [&g](std::string_view t) {
      // Either section: the keyword picks the rule.
      return grammartest::run(t, t.find("output") == 0 ? g.defineOutput : g.defineArgs);
    };
    // An array value needs a declared range: "x = [true]" is refused uncommitted at 1:1, while "x
    // [1 .. 3] = [true, false, true]" is accepted. With a range, a plain expression such as "a + 1
    // m" is accepted too. Once the bracket has opened, failures are committed, as in "x [ = y" at
    // 1:5.
    r["defineArg"] = runner(g.defineArg);
    // After "run" any failure to find a mode is committed, so "run In parallel" fails at 1:4. The
    // repeat clause after "sequence" is optional and is given back whole if it is incomplete: "run
    // in sequence repeat =" succeeds and leaves " repeat =". Other modes take no repeat, so "run
    // in parallel repeat = 2" leaves it unread.
    r["runInGroupWithKeyword"] = runner(g.runInGroupWithKeyword);
    // The same modes without the leading word, whose place in the tree is then a dash. With no
    // "run" to commit on, an unknown word such as "sequence" fails uncommitted at 1:1; "when" and
    // "while" commit by themselves, so "when done" fails at 1:6 for want of "(".
    r["runInGroupNoKeyword"] = runner(g.runInGroupNoKeyword);
    // RepeatType prints the name first and the number second, with a dash for the one not given.
    // The name takes letters only, so "repeat = abc2" yields abc and leaves "2", and even the word
    // while is accepted as a name. Failures stay uncommitted, as in "repeat = -1" at 1:9, which is
    // what lets the sequence mode drop the clause.
    r["repeatGetsChoice"] = runner(g.repeatGetsChoice);
    // Reads a break or a timeout. The block after a timeout is optional: with "{ x }", which holds
    // no statement, the clause succeeds without it and leaves " { x }". After a first statement
    // inside the block a failure is committed instead, so the unclosed block ends in a failure at
    // 1:54.
    r["endRunGroup"] = runner(g.endRunGroup);
    // Prints its keyword as a one-item list, [preemptive], in the same clause form that break uses
    // with [break, if]. A description may precede the condition but cannot replace it: "preemptive
    // ('''d''')" fails at 1:20, the closing parenthesis.
    r["preemptive"] = runner(g.preemptive);
    // The parts come in a fixed order, and a part that is out of place is refused where it stands.
    // Break or timeout must precede preemptive, so in "run in parallel preemptive (x) break if
    // (y)" the word break fails at 1:44. The run clause is mandatory, hence the failure of
    // "aggregate a { }" at 1:15. Absent parts print as dashes, four before the run group and two
    // after it.
    r["aggregateType"] = runner(g.aggregateType);
    // The body is one aggregate, so a nested macro is refused at 1:18, the first word inside the
    // brace. Bounds are unsigned whole numbers and their order is not checked: "5 .. 2" is
    // accepted, "-1..3" is not. A keyword cannot be the macro's name, so "macro in" fails at 1:7.
    r["aggregateMacro"] = runner(g.aggregateMacro);
    // Rules built from arguments are built once here and kept.
    static const auto idClause = g.idGetsString("id");
    // The second argument is the label reported when the value cannot be read. For "strategy =
    // MinPower" that label is the only item expected at 1:11, where a quoted string was needed.
    // Like its neighbours it is static because runner() keeps just a reference; a plain local
    // would be gone when the lambda returns.
    static const auto strategyClause = g.idGetsString("strategy", "<:strategyName");
    // Keywords match by case: "Macro" fails at 1:1 and lists "macro" as expected.
    static const auto kwMacro = parser::kw("macro");
    // A keyword has to end at a word boundary. In "inside" the letters of "in" match, so the
    // failure lies after them at 1:3, and the expected list is empty.
    static const auto kwIn = parser::kw("in");
    // Run on an empty text, this shows that blanks and comments are tried before the token, since
    // they come first in the expected list.
    static const auto tokOpen = parser::tok("{");
    // The two dots are matched as one piece: ". ." fails at 1:1, not at the blank between the
    // dots.
    static const auto tokDots = parser::tok("..");
    // Its two rows fix how blanks after a token are treated. They are consumed only together with
    // a line end: "<= 5" leaves " 5", but "<= \n5" leaves "5". This is why remainders in other
    // rows start with a blank, and why some failures are reported on the blank before the
    // offending text.
    static const auto tokLe = parser::tok("<=");
    // From here on the runners refer to the statics above and not to members of the grammar.
    r["idGetsString(id)"] = runner(idClause);
    r["idGetsString(strategy)"] = runner(strategyClause);
    // The argument in such a key is only part of its spelling and is not interpreted. A row for
    // another keyword or token needs its own static rule and its own line here.
    r["kw(macro)"] = runner(kwMacro);
    r["kw(in)"] = runner(kwIn);
    r["tok({)"] = runner(tokOpen);
    r["tok(..)"] = runner(tokDots);
    r["tok(<=)"] = runner(tokLe);
    // Moving the map out is harmless to the runners, because they refer to the grammar and to the
    // statics and to nothing inside r.
    return r;
  }();
  // Iterators and references into the map stay valid between calls, since nothing changes it after
  // it has been built.
  return m;
}

// Holds no state of its own; the base class supplies GetParam() with the row. gtest makes a new
// fixture for every row, so rows cannot influence one another through it.
class GrammarCase : public ::testing::TestWithParam<Case> {};

// Runs once per row: find the entry rule, read the source with it, compare the outcome with the
// row. A failing row does not keep the others from running.
TEST_P(GrammarCase, ParsesAsExpected) {
  // The row is owned by gtest and outlives the test body, so a reference is enough.
  const Case& c = GetParam();
  // The map is const, so operator[] is not available, and find() lets a misspelt entry name end in
  // a readable message where at() would throw.
  auto it = entries().find(c.entry);
  // This has to be an ASSERT: it leaves the test at once, while an EXPECT would go on to use the
  // end iterator in the next statement.
  ASSERT_NE(it, entries().end()) << "no entry rule " << c.entry;
  // The whole row is handed over because success and failure are checked against different fields:
  // the tree and the unread text for ok(), the position, commit state and expected items for
  // fails().
  grammartest::expectOutcome(c, it->second(c.source));
}

// The fourth field of ok() is the text left unread, so a row can succeed on part of its source: "a
// = b" gives a and leaves " = b". The list in fails() is ordered, and a change in the order of
// alternatives in the grammar can change it. One blank can matter too: "a + * b" and "a +* b" both
// fail at 1:4, but there the first has a blank and an empty list, the second the "*" and the full
// list of operand starts.
const Case kCases[] = {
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
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]",
           "\"#\"", "\":\"", "\"[\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"",
           "\"<=\"", "\">=\"", "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\")\""}),
    fails("expr", "()", "1:2", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("expr", "-x", "1:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"abs\"", "\"isNaN\"", "\"not\"", "\"elapsed\"", "\"true\"",
           "\"false\"", "\"called\"", "\"\\\"\"", "\"elapsed_\"", "\"nan\"", "\"$\"",
           "\"customUri\"", "[a-z]", "[A-Z]", "\"_\"", "\"(\""}),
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
          {"[0-9]", "\".\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"",
           "\"1\"", "<:unit"}),
    fails("expr", "5 and y", "1:2", kCommitted, {"[0-9]", "\".\"", "<:unit"}),
    fails("expr", "$speed)", "1:7", kCommitted,
          {"[a-z]", "[A-Z]", "\"_\"", "[ \\t\\n]", "\"#\"", "\"%\"", "\"1\"", "<:unit"}),
    fails("expr", "customUri x", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("expr", "customUri", "1:10", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"\\\"\""}),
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
    fails("defineArgExpression", "customUri 5", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("defineArgExpression", "\"s\"", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"",
           "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("defineArgExpression", "(x)", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"",
           "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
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
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"",
           "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExplicitExpression", "[true,]", "1:6", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayExplicitExpression", "[[true]]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"",
           "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExplicitExpression", "[1, 2]", "1:3", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("arrayExplicitExpression", "[x + 1 m]", "1:4", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\",\"", "\"]\""}),
    fails("arrayRangesExpression", "{0..1: x,,}", "1:10", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "\"}\""}),
    fails("arrayRangesExpression", "{}", "1:2", kUncommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("arrayRangesExpression", "{1: x}", "1:3", kUncommitted,
          {"[0-9]", "[ \\t\\n]", "\"#\"", "\"..\""}),
    fails("arrayRangesExpression", "{0..1: {2..3: x}}", "1:7", kUncommitted, {}),
    fails("arrayRangesExpression", "{0..1:{2..3: x}}", "1:7", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\"", "\"-\"", "\"+\"", "[0-9]", "\"nan\"",
           "\"$\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\""}),
    fails("arrayExpression", "x", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"[\"", "\"{\""}),
    fails("arrayRangesExpression", "{0..1: x y}", "1:10", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\",\"", "\"}\""}),
    ok("arrayAccess", "[3]", "[3]", ""),
    ok("arrayAccess", "[ 3 ]", "[3]", ""),
    ok("arrayAccess", "[007]", "[007]", ""),
    ok("arrayAccess", "[i]", "[i]", ""),
    ok("arrayAccess", "[a.b]", "[a.b]", ""),
    fails("arrayAccess", "[]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("arrayAccess", "[-1]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("arrayAccess", "[i+1]", "1:3", kUncommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[1..2]", "1:3", kUncommitted, {"[0-9]", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[p:x]", "1:3", kUncommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[true]", "1:2", kUncommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("arrayAccess", "[3", "1:3", kUncommitted,
          {"[0-9]", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("kw(macro)", "Macro", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"macro\""}),
    fails("kw(in)", "inside", "1:3", kUncommitted, {}),
    fails("tok({)", "", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("tok(..)", ". .", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"..\""}),
    ok("tok(<=)", "<= 5", "<=", " 5"),
    ok("tok(<=)", "<= \n5", "<=", "5"),
    ok("behaviorId", "Helm:TrackLine", "Helm:TrackLine", ""),
    fails("behaviorId", "{", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\":\"", "<:behaviorId"}),
    ok("service", "service = Priority", "Service(service,=,Priority)", ""),
    ok("service", "service=EXPRESS", "Service(service,=,EXPRESS)", ""),
    fails("service", "service = fast", "1:10", kCommitted, {"filter", "<:serviceName"}),
    fails("service", "service = multi.x", "1:10", kCommitted, {"filter", "<:serviceName"}),
    fails("service", "service multi", "1:9", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("service", "services = multi", "1:8", kUncommitted, {}),
    fails("service", "Service = multi", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"service\""}),
    ok("idGetsString(id)", "id = \"leg\"", "IdGetsString(id,=,\"leg\")", ""),
    fails("idGetsString(id)", "id \"leg\"", "1:4", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("idGetsString(id)", "ident = \"x\"", "1:3", kUncommitted, {}),
    fails("idGetsString(strategy)", "strategy = MinPower", "1:11", kCommitted, {"<:strategyName"}),
    ok("withUnits", "~ m/s", "WithUnits(~,m/s)", ""),
    fails("withUnits", "~5", "1:2", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("withUnits", "x", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"~\""}),
    ok("qidOrIdExpression", "p:x[1]", "p:x[1]", ""),
    ok("qidOrIdExpression", "customUri \"a/b\"", "customUri:\"a/b\"", ""),
    fails("qidOrIdExpression", "customUri x", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("qidOrIdExpression", "5", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    ok("defineArgs", "arguments { }", "DefineArgs(arguments,{,[],})", ""),
    ok("defineArgs", "output { y = false }", "DefineArgs(output,{,[DefineArgType(y,-,=,false,-)],})", ""),
    ok("defineArgs", "arguments { a = true b = false }", "DefineArgs(arguments,{,[DefineArgType(a,-,=,true,-), DefineArgType(b,-,=,false,-)],})", ""),
    fails("defineArgs", "arguments { a = true, b = false }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"",
           "\"}\""}),
    fails("defineArgs", "arguments a = true }", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("defineArgs", "arguments {", "1:12", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("defineArgs", "arguments { 5 }", "1:13", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("defineArgs", "arguments { a [1 .. ] = b }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArgs", "arguments { x = 5 }", "1:18", kCommitted, {"[0-9]", "\".\"", "<:unit"}),
    fails("defineArgs", "argumentsx { }", "1:10", kUncommitted, {}),
    ok("defineArg", "x = true", "DefineArgType(x,-,=,true,-)", ""),
    ok("defineArg", "x = true '''start'''", "DefineArgType(x,-,=,true,'''start''')", ""),
    ok("defineArg", "x [1 .. 3] = [true, false, true]", "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,[true, false, true],-)", ""),
    ok("defineArg", "x[1..3]=[true,false,true]", "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,[true, false, true],-)", ""),
    ok("defineArg", "x [1 .. 3] = y", "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,y,-)", ""),
    ok("defineArg", "x [3 .. 1] = y", "DefineArgType(x,ArrayDeclType([,3,..,1,]),=,y,-)", ""),
    ok("defineArg", "x [007 .. 10] = y", "DefineArgType(x,ArrayDeclType([,007,..,10,]),=,y,-)", ""),
    ok("defineArg", "x [0 .. 1] = {0..1: 2 m}", "DefineArgType(x,ArrayDeclType([,0,..,1,]),=,{0..1: 2 m},-)", ""),
    ok("defineArg", "x [0 .. 1] = a + 1 m", "DefineArgType(x,ArrayDeclType([,0,..,1,]),=,(a + 1 m),-)", ""),
    fails("defineArg", "x [1 .. ] = y", "1:9", kCommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArg", "x [ = y", "1:5", kCommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArg", "x [0 .. 1] = [1]", "1:16", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("defineArg", "x y", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    fails("defineArg", "x = \"s\"", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    fails("defineArg", "x = [true]", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    ok("runInGroupWithKeyword", "run in parallel", "RunInGroup(run,RunInParallel(in,parallel))", ""),
    ok("runInGroupNoKeyword", "in progression", "RunInGroup(-,RunInProgression(in,progression))", ""),
    ok("runInGroupWithKeyword", "run in sequence", "RunInGroup(run,RunInSequence(in,sequence,-))", ""),
    ok("runInGroupWithKeyword", "run in sequence repeat = 3", "RunInGroup(run,RunInSequence(in,sequence,RepeatGetsChoice(repeat,=,RepeatType(-,3))))", ""),
    ok("runInGroupWithKeyword", "run in sequence repeat=n", "RunInGroup(run,RunInSequence(in,sequence,RepeatGetsChoice(repeat,=,RepeatType(n,-))))", ""),
    ok("runInGroupWithKeyword", "run in sequence repeat =", "RunInGroup(run,RunInSequence(in,sequence,-))", " repeat ="),
    ok("runInGroupWithKeyword", "run in parallel repeat = 2", "RunInGroup(run,RunInParallel(in,parallel))", " repeat = 2"),
    ok("runInGroupWithKeyword", "run when (done)", "RunInGroup(run,RunInWhen(when,(,DescRepeatableValueClauseType(-,done),)))", ""),
    ok("runInGroupWithKeyword", "run when('''ready''' done)", "RunInGroup(run,RunInWhen(when,(,DescRepeatableValueClauseType('''ready''',done),)))", ""),
    ok("runInGroupNoKeyword", "while (done)", "RunInGroup(-,RunInWhile(while,(,-,done,)))", ""),
    ok("runInGroupNoKeyword", "while ('''d''' a and b)", "RunInGroup(-,RunInWhile(while,(,'''d''',(a and b),)))", ""),
    ok("repeatGetsChoice", "repeat = 007", "RepeatGetsChoice(repeat,=,RepeatType(-,007))", ""),
    ok("repeatGetsChoice", "repeat = abc2", "RepeatGetsChoice(repeat,=,RepeatType(abc,-))", "2"),
    ok("repeatGetsChoice", "repeat = while", "RepeatGetsChoice(repeat,=,RepeatType(while,-))", ""),
    fails("repeatGetsChoice", "repeat = -1", "1:9", kUncommitted, {}),
    fails("repeatGetsChoice", "repeat =-1", "1:9", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "[0-9]"}),
    fails("runInGroupWithKeyword", "run In parallel", "1:4", kCommitted, {}),
    fails("runInGroupWithKeyword", "run in Parallel", "1:7", kCommitted, {}),
    fails("runInGroupWithKeyword", "run in parallels", "1:7", kCommitted, {}),
    fails("runInGroupWithKeyword", "Run in parallel", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"run\""}),
    fails("runInGroupWithKeyword", "run", "1:4", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"in\"", "\"when\"", "\"while\""}),
    fails("runInGroupNoKeyword", "", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"in\"", "\"when\"", "\"while\""}),
    fails("runInGroupNoKeyword", "sequence", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"in\"", "\"when\"", "\"while\""}),
    fails("runInGroupNoKeyword", "when done", "1:6", kCommitted, {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("runInGroupNoKeyword", "while done", "1:7", kCommitted, {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("runInGroupNoKeyword", "when ()", "1:7", kCommitted, cat({"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\""}, kOperandStart)),
    fails("runInGroupNoKeyword", "when ('''d''')", "1:14", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("runInGroupNoKeyword", "when (a b)", "1:9", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"",
           "\"-\"", "\"<=\"", "\">=\"", "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"",
           "\")\""}),
    fails("runInGroupWithKeyword", "run When (done)", "1:4", kCommitted, {}),
    fails("runInGroupNoKeyword", "whenever (done)", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"in\"", "\"while\""}),
    ok("endRunGroup", "break if (x)", "EndRunGroupBreak(DescValueClauseType([break, if],(,-,x,)))", ""),
    ok("endRunGroup", "break if ('''why''' x > 2 m)", "EndRunGroupBreak(DescValueClauseType([break, if],(,'''why''',(x > 2 m),)))", ""),
    ok("endRunGroup", "timeout duration = t", "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,t),-))", ""),
    ok("endRunGroup", "timeout duration = t {\n}", "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,t),TimeoutBlock({,[],})))", ""),
    ok("endRunGroup", "timeout duration=t{}", "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,t),TimeoutBlock({,[],})))", ""),
    ok("endRunGroup", "timeout duration = t { x }", "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,t),-))", " { x }"),
    ok("endRunGroup", "timeout duration = t { aggregate { run in parallel } }", "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,t),TimeoutBlock({,[MATypeChoiceAggregate(AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],}))],})))", ""),
    fails("endRunGroup", "break if ('''d''')", "1:18", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("endRunGroup", "break (x)", "1:7", kCommitted, {"[ \\t\\n]", "\"#\"", "\"if\""}),
    fails("endRunGroup", "Break if (x)", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\""}),
    fails("endRunGroup", "breakif (x)", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"timeout\""}),
    fails("endRunGroup", "timeout duration = 10", "1:19", kCommitted, {"<:duration"}),
    fails("endRunGroup", "timeout duration t", "1:18", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("endRunGroup", "timeout t", "1:9", kCommitted, {"[ \\t\\n]", "\"#\"", "\"duration\""}),
    fails("endRunGroup", "timeout duration = t { aggregate { run in parallel } ", "1:54", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"",
           "\"behavior\"", "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"",
           "\"sendData\"", "\"syslog\"", "\"macro\"", "\"}\""}),
    ok("preemptive", "preemptive (x)", "DescValueClauseType([preemptive],(,-,x,))", ""),
    ok("preemptive", "preemptive('''d''' x)", "DescValueClauseType([preemptive],(,'''d''',x,))", ""),
    fails("preemptive", "preemptive ('''d''')", "1:20", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    fails("preemptive", "preemptive x", "1:12", kCommitted, {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("preemptive", "preemptive ()", "1:13", kCommitted, cat({"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\""}, kOperandStart)),
    fails("preemptive", "Preemptive (x)", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"preemptive\""}),
    fails("preemptive", "preemptivex (x)", "1:11", kUncommitted, {}),
    ok("aggregateType", "aggregate { run in parallel }", "AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],})", ""),
    fails("aggregateType", "aggregate a { }", "1:15", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"test_code\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"arguments\"",
           "\"output\"", "\"run\""}),
    fails("aggregateType", "aggregate { run in parallel output { } }", "1:29", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\"", "\"preemptive\"", "\"assign\"",
           "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"", "\"readData\"",
           "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\"", "\"}\""}),
    fails("aggregateType", "aggregate { run in parallel preemptive (x) break if (y) }", "1:44", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
    fails("aggregateType", "aggregate 5 { run in parallel }", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"{\""}),
    fails("aggregateType", "Aggregate { run in parallel }", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"aggregate\""}),
    fails("aggregateType", "aggregates { run in parallel }", "1:10", kUncommitted, {}),
    ok("aggregateType", "aggregate outer { run in parallel aggregate { run in sequence } aggregate inner { run in parallel } }", "AggregateType(aggregate,outer,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[MATypeChoiceAggregate(AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInSequence(in,sequence,-)),-,-,[],})), MATypeChoiceAggregate(AggregateType(aggregate,inner,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],}))],})", ""),
    ok("aggregateMacro", "macro m = 1..3 { aggregate { run in parallel } }", "AggregateMacro(macro,m,=,1,..,3,{,AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],}),})", ""),
    ok("aggregateMacro", "macro m =\n  # from\n  5 .. 2 { aggregate { run in parallel } }", "AggregateMacro(macro,m,=,5,..,2,{,AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],}),})", ""),
    fails("aggregateMacro", "macro m = 1..3 { macro n = 1..2 { aggregate { run in parallel } } }", "1:18", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"aggregate\""}),
    fails("aggregateMacro", "macro in = 1..3 { aggregate { run in parallel } }", "1:7", kCommitted,
          {"[ \\t\\n]", "\"#\""}),
    fails("aggregateMacro", "macro m = -1..3 { aggregate { run in parallel } }", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("aggregateMacro", "macro m = 1.5..3 { aggregate { run in parallel } }", "1:12", kCommitted,
          {"[0-9]", "[ \\t\\n]", "\"#\"", "\"..\""}),
    fails("aggregateMacro", "macro m = 1..3.5 { aggregate { run in parallel } }", "1:15", kCommitted,
          {"[0-9]", "[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("aggregateMacro", "Macro m = 1..3 { aggregate { run in parallel } }", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"macro\""}),
    fails("orvalin", "", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"mission\"", "\"aggregate\""}),
    fails("orvalin", "  # nothing here\n", "1:1", kUncommitted, {}),
    fails("orvalin", "mission {}", "1:9", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("orvalin", "mission 5 {}", "1:9", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    ok("orvalin", "mission m {}", "OrvalinTopLevel(MissionType(mission,m,{,-,-,-,-,-,[],}),,[],{},{},{})", ""),
    ok("orvalin", "aggregate { run in parallel }\n# the end\n", "OrvalinTopLevel(AggregateType(aggregate,-,{,-,-,-,-,RunInGroup(run,RunInParallel(in,parallel)),-,-,[],}),# the end\n,[],{},{},{})", ""),
    fails("orvalin", "mission m {\n  break if (a < b < c)\n}", "2:19", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"",
           "\"-\"", "\"and\"", "\"or\"", "\")\""}),
    fails("orvalin", "mission m {}\naggregate { run in parallel }", "2:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "end-of-input"}),
    fails("orvalin", "Mission m {}", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"mission\"", "\"aggregate\""}),
    fails("orvalin", "missions m {}", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"aggregate\""}),
    fails("orvalin", "mission m { '''d''' test_code {{{ }}} }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"arguments\"", "\"output\"", "\"break\"", "\"timeout\"",
           "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"",
           "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m { arguments { } arguments { } }", "1:27", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"output\"", "\"break\"", "\"timeout\"", "\"assign\"",
           "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"", "\"readData\"",
           "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m { output { } arguments { } }", "1:24", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\"", "\"assign\"", "\"touch\"",
           "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"", "\"readData\"",
           "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m {\n  aggregate { run in parallel }\n  break if (x)\n}", "3:3", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m {\n  aggregate { run in parallel }\n  launch\n}", "3:3", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m {\n  aggregate { run in parallel }\n", "3:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m {\n  aggregate { }\n}", "2:15", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"test_code\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"arguments\"",
           "\"output\"", "\"run\""}),
    fails("orvalin", "mission m {\n  timeout duration = t { aggregate { run in parallel }\n", "3:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
    fails("orvalin", "mission m {\n  timeout duration = t {\n", "2:24", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"",
           "\"call\"", "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"",
           "\"macro\"", "\"}\""}),
};

// Each row becomes a test named Table/GrammarCase.ParsesAsExpected with its index from 0, so index
// 0 is the expression "a". New rows placed at the end keep the existing numbers stable.
INSTANTIATE_TEST_SUITE_P(Table, GrammarCase, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace orvalin
