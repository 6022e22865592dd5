// Failure offsets, expected items of the traced re-run, labels, trace order
// and the one-line messages.
#include "PegTestUtil.h"

namespace orvalin::peg::testing {
namespace {

using Labels = std::vector<std::string>;

// A minimum of 0 lets this succeed on no blanks at all, so it never fails and never shows up among
// the expected items.
P<Unit> blanks() { return charsWhileIn(" \n", 0); }
// The blanks are consumed before the literal is tried, so a miss is reported after them.
P<Unit> tok(std::string_view s) { return seq(blanks(), lit(s)); }

// The index is expected from both the plain failure and its traced re-run.
struct TraceCase {
  const char* what;
  P<Unit> grammar;
  std::string input;
  int32_t index;
  Labels terminals;  // most recent first
};

// Being a separate function, a failed assertion in here leaves only this row, and the caller's
// loop goes on with the next one.
void expectTrace(const TraceCase& k) {
  SCOPED_TRACE(k.what);
  auto r = parse(k.input, k.grammar);
  // Has to stop here on a successful parse, since everything below reads the failure.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().index(), k.index);
  TracedFailure t = r.failure().trace();
  EXPECT_EQ(t.failure.index(), k.index);
  EXPECT_EQ(t.terminals, k.terminals);
}

// Only items that failed exactly at the reported offset are listed. On "a\n z" both tokens miss at
// 3 while the choice reports 1, so the list is empty. On "abd" the "x" misses at 2, but the choice
// fails at 1, where only "c" was missed. On "aand" the filter's item spans 1 to 4 and is rejected
// as a whole, so the failure sits at 1.
TEST(PegFailure, OffsetsAndExpectedItems) {
  const TraceCase cases[] = {
      {"a token fails after its leading whitespace", seq(tok("a"), tok("b")), "a  c", 3, {"\"b\""}},
      {"a choice whose alternatives failed further on fails at its start with no items",
       seq(tok("a"), alt(tok("x"), tok("y"))),
       "a\n z",
       1,
       {}},
      {"alternatives failing at the offset are listed most recent first",
       alt(lit("a"), lit("b"), lit("c")),
       "d",
       0,
       {"\"c\"", "\"b\"", "\"a\""}},
      {"the attempt that ended a repetition is an item",
       seq(rep(lit("a")), "b"),
       "aac",
       2,
       {"\"b\"", "\"a\""}},
      {"an option's failed attempt is an item", seq(opt(lit("a")), "b"), "c", 0, {"\"b\"", "\"a\""}},
      {"a committed failure keeps its own offset", seq("a", cut(), "b"), "ac", 1, {"\"b\""}},
      {"items of earlier failures at other offsets are not listed",
       seq("a", alt(seq("b", "x"), lit("c"))),
       "abd",
       1,
       {"\"c\""}},
      {"the same item attempted twice is listed twice",
       alt(seq(lit("a"), "b"), seq(lit("a"), "c")),
       "d",
       0,
       {"\"a\"", "\"a\""}},
      {"end of input", seq(lit("a"), end()), "ab", 1, {"end-of-input"}},
      {"start of input", seq(lit("a"), start()), "ab", 1, {"start-of-input"}},
      {"filter fails at the start of its item",
       seq("a", drop(filter(capture(charsWhileIn("a-z")), [](const std::string& s) { return s != "and"; }))),
       "aand",
       1,
       {"filter"}},
  };
  for (const TraceCase& k : cases) expectTrace(k);
}

// An opaque element moves the failure back to its start: on "xac" the "b" misses at 2, but 1 is
// reported with the label. Inner misses stay listed only if they happened at that start. On "abx"
// both the hidden "c" and the later "d" miss at 2, yet only "d" is listed. If the element
// succeeds, the misses inside it count as usual, as the "a" that ended the repetition on "aac"
// does.
TEST(PegFailure, LabelsHideInnerItems) {
  const TraceCase cases[] = {
      {"an opaque element fails at its start with its label",
       seq("x", opaque(seq("a", "b"), "<:ab")),
       "xac",
       1,
       {"<:ab"}},
      {"items inside it that failed at its start stay beside the label",
       opaque(alt(lit("a"), lit("b")), "<:ab"),
       "c",
       0,
       {"<:ab", "\"b\"", "\"a\""}},
      {"an opaque element after whitespace begins before it",
       seq("x", opaque(tok("a"), "<:a")),
       "x c",
       1,
       {"<:a"}},
      {"a named rule is no item", seq("x", named("rule", lit("a"))), "xc", 1, {"\"a\""}},
      {"a committed opaque element still fails at its start",
       alt(seq("x", opaque(seq("a", cut(), "b"), "<:ab")), lit("xac")),
       "xac",
       1,
       {"<:ab"}},
      {"items inside a failed opaque element are not listed at a later offset",
       seq(opt(opaque(seq("a", "b", "c"), "<:abc")), "a", "b", "d"),
       "abx",
       2,
       {"\"d\""}},
      {"a successful opaque element keeps the items of its inner attempts",
       seq(opaque(drop(rep(lit("a"))), "<:as"), "b"),
       "aac",
       2,
       {"\"b\"", "\"a\""}},
  };
  for (const TraceCase& k : cases) expectTrace(k);
}

// With nothing recorded, the last row has a failure and an empty item list. The group labels still
// name such a look-ahead, as TraceStackAndGroups checks.
TEST(PegFailure, LookAheadRecordsNothing) {
  const TraceCase cases[] = {
      {"failed attempt inside a negative look-ahead", seq(notAhead(lit("x")), "y"), "z", 0, {"\"y\""}},
      {"failed attempt inside a positive look-ahead", alt(ahead(lit("x")), lit("y")), "z", 0, {"\"y\""}},
      {"a negative look-ahead that fails adds no item", seq(notAhead(lit("x")), "y"), "x", 0, {}},
  };
  for (const TraceCase& k : cases) expectTrace(k);
}

// Labels escape the literal's text once, and the expected strings here escape that again for C++.
// A case-insensitive literal keeps the case it was written in.
TEST(PegFailure, LabelRenderings) {
  struct Row {
    P<Unit> item;
    std::string input;
    std::string label;
  };
  const Row rows[] = {
      {lit("mission"), "x", "\"mission\""},
      {lit("\n"), "x", "\"\\n\""},
      {lit("\""), "x", "\"\\\"\""},
      {lit("\"\"\""), "x", "\"\\\"\\\"\\\"\""},
      {ilit("Mission"), "x", "\"Mission\""},
      {charIn("a-z"), "_", "[a-z]"},
      {charIn(" \t"), "x", "[ \\t]"},
      {charsWhileIn(" \t\n"), "x", "[ \\t\\n]"},
      {charPred([](char32_t ch) { return ch == U'é'; }, "[é]"), "e", "[é]"},
      {anyChar(), "", "any-character"},
      {fail(), "", "fail"},
      {opaque(charIn("0-9"), "<:unit"), "y", "<:unit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The front is the most recent item. For the opaque row that is the label, recorded after the
    // inner [0-9] that missed at the same offset.
    EXPECT_EQ(terminalsOf(row.item, row.input).front(), row.label);
  }
}

// The label renders the grammar, not the attempts: on "q" the sequence already stops at "d", yet
// "e", "f" and "g" are shown. A sequence gets parentheses under an option but not as an
// alternative of a choice.
TEST(PegFailure, CompositeRenderingsInTheTracedLabel) {
  auto first =
      seq(opt(seq("a", "b")), rep(lit("c")), rep1(lit("d")), ahead(lit("e")), notAhead(lit("f")), "g");
  auto r = parse("q", alt(first, lit("h")));
  ASSERT_FALSE(r.ok());
  // Without the traced re-run the message knows only the position and the text found there.
  EXPECT_EQ(r.failure().msg(), "Position 1:1, found \"q\"");
  EXPECT_EQ(
      r.failure().trace().failure.msg(),
      "Expected ((\"a\" ~ \"b\").? ~ \"c\".rep ~ \"d\".rep(1) ~ &(\"e\") ~ !\"f\" ~ \"g\" | \"h\"):1:1, "
      "found \"q\"");
}

TEST(PegFailure, TraceStackAndGroups) {
  // Both rules are declared before either is defined, so that outer can refer to inner first.
  Rule<Unit> outer{"outer"};
  Rule<Unit> inner{"inner"};
  outer = seq("(", inner);
  inner = seq(charsWhileIn(" ", 0), "x", cut(), "y");
  auto r = parse("( xz", outer);
  ASSERT_FALSE(r.ok());
  TracedFailure t = r.failure().trace();
  // A frame holds the offset where its rule began, not where it failed. Here inner begins at 1,
  // shown as 1:2, while "y" misses at 3, shown as 1:4.
  EXPECT_EQ(t.failure.stack(), (std::vector<Frame>{{"outer", 0}, {"inner", 1}}));
  EXPECT_EQ(t.failure.stackMsg(), "Expected outer:1:1 / inner:1:2, found \"z\"");
  EXPECT_EQ(t.toString(), "TracedFailure(\"y\",\"y\",Parsed.Failure(Expected \"y\":1:4, found \"z\"))");

  // The group labels and the label of the traced failure, on the text "ad".
  struct Row {
    const char* what;
    P<Unit> grammar;
    std::string groups;
    std::string msg;
  };
  // On "ad" the failure is at 1 in each row but the one for the negative look-ahead, which fails
  // at 0. A rule or repetition that began at the failure offset is named itself; one that began at
  // 0 and failed at 1 gives way to the items inside it. A cut before the rule has the same effect,
  // even though the rule begins at 1.
  const Row rows[] = {
      {"a rule that began and failed at the offset stands for its items",
       seq("a", named("word", alt(lit("b"), lit("c")))), "word", "Expected word:1:2, found \"d\""},
      {"under a commit point the items stay", seq("a", cut(), named("word", alt(lit("b"), lit("c")))),
       "(\"b\" | \"c\")", "Expected (\"b\" | \"c\"):1:2, found \"d\""},
      {"a rule that began earlier shows what is inside", named("word", seq("a", alt(lit("b"), lit("c")))),
       "(\"b\" | \"c\")", "Expected (\"b\" | \"c\"):1:2, found \"d\""},
      {"a failing negative look-ahead is a group", seq(notAhead(lit("a")), "x"), "!\"a\"",
       "Expected !\"a\":1:1, found \"ad\""},
      {"a failing positive look-ahead", seq("a", ahead(lit("b"))), "&(\"b\")",
       "Expected &(\"b\"):1:2, found \"d\""},
      {"a repetition short of its minimum at its start", seq("a", drop(rep(lit("b"), {.min = 2}))),
       "\"b\".rep(2)", "Expected \"b\".rep(2):1:2, found \"d\""},
      {"a repetition short of its minimum further on", drop(rep(lit("a"), {.min = 2})), "\"a\"",
       "Expected \"a\":1:2, found \"d\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto f = parse("ad", row.grammar);
    ASSERT_FALSE(f.ok());
    TracedFailure t = f.failure().trace();
    EXPECT_EQ(t.groupsString(), row.groups);
    EXPECT_EQ(t.failure.msg(), row.msg);
  }
}

TEST(PegFailure, LabelOfARecursiveUnnamedRuleStaysSmall) {
  // Rendering walks into unnamed rules; a recursive one with two recursive
  // alternatives would otherwise render 2^depth copies of itself.
  Rule<Unit> nest;
  // The rule is assigned after its declaration because its own definition refers to it.
  nest = alt(seq("(", nest, ")"), seq("[", nest, "]"), lit("x"));
  auto r = parse("y", seq(nest, end()));
  ASSERT_FALSE(r.ok());
  const std::string msg = r.failure().trace().failure.msg();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(msg.rfind("Expected (\"(\" ~ (", 0), 0u) << msg;
  EXPECT_NE(msg.find("..."), std::string::npos) << msg;
  // A loose upper bound: the check is that rendering is cut off, marked by "...", not where
  // exactly.
  EXPECT_LT(msg.size(), 50000u);
}

TEST(PegFailure, ARerunThatSucceedsKeepsTheFirstFailure) {
  // The re-run repeats callbacks; a grammar whose second run succeeds keeps the
  // first failure.
  int runs = 0;
  // The counter must be raised before the filter reads it. In the first run it is 1 and the filter
  // rejects; in the re-run it is 2 and the filter accepts, which leaves no traced failure to
  // report.
  auto g = seq(map(pass(), [&runs] { ++runs; }), filter(pure(0), [&runs](const int&) { return runs > 1; }));
  auto r = parse("", g);
  ASSERT_FALSE(r.ok());
  TracedFailure t = r.failure().trace();
  // One run for the parse and exactly one more for the trace.
  EXPECT_EQ(runs, 2);
  // No "Expected" part appears, since this is still the message of the first run.
  EXPECT_EQ(t.failure.msg(), "Position 1:1, found \"\"");
}

TEST(PegFailure, MessageEscapingAndPositions) {
  struct Row {
    const char* what;
    std::string input;
    int failAt;  // byte offset where the grammar stops
    std::string msg;
  };
  const Row rows[] = {
      {"empty text", "", 0, "Position 1:1, found \"\""},
      {"at most ten characters", "abcdefghijklmn", 0, "Position 1:1, found \"abcdefghij\""},
      {"fewer at the end", "xyz", 1, "Position 1:2, found \"yz\""},
      {"at the end", "xyz", 3, "Position 1:4, found \"\""},
      {"escapes", "\"\\\b\f\n\r\t\x01\x1f", 0,
       "Position 1:1, found \"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\""},
      {"other characters as they are", "é\x7f~", 0, "Position 1:1, found \"é\x7f~\""},
      {"line and column after line feeds", "ab\ncd\nef", 7, "Position 3:2, found \"f\""},
      {"carriage return and CRLF end lines", "a\rb\r\nc", 5, "Position 3:1, found \"c\""},
      {"columns count UTF-16 units", "\xe2\x82\xac\xf0\x9f\x98\x80x", 7, "Position 1:4, found \"x\""},
      {"ten UTF-16 units never split a character", "abcdefghi\xf0\x9f\x98\x80", 0,
       "Position 1:1, found \"abcdefghi\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // This scanner ignores the text and reports a miss at the chosen offset, so any position can
    // be tested without a grammar that leads there.
    auto g = scan(
        [stop = static_cast<size_t>(row.failAt)](std::string_view, size_t) {
          return ScanResult{ScanResult::NoMatch, stop};
        },
        "x");
    auto r = parse(row.input, g);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().msg(), row.msg);
    EXPECT_EQ(r.failure().toString(), "Parsed.Failure(" + row.msg + ")");
  }
  // The traced message replaces "Position" with the expected item and keeps the rest of the form.
  EXPECT_EQ(parse("ab", seq("a", "c")).failure().trace().failure.msg(), "Expected \"c\":1:2, found \"b\"");
}

// Order is restored before repeats are dropped: c, a, b, a becomes a, b, a, c and then a, b, c.
// Dropping repeats first would give b, a, c.
TEST(PegFailure, LabelSetRendering) {
  // A single label gets no parentheses.
  EXPECT_EQ(renderLabelSet({"\"a\""}), "\"a\"");
  // Most recent first in, attempt order out, each label once.
  EXPECT_EQ(renderLabelSet({"\"c\"", "\"a\"", "\"b\"", "\"a\""}), "(\"a\" | \"b\" | \"c\")");
  // An empty set still renders as a bare pair of parentheses, not as empty text.
  EXPECT_EQ(renderLabelSet({}), "()");
}

}  // namespace
}  // namespace orvalin::peg::testing
