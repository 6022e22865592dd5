// The quiet first run takes shortcuts (tokens read in one step, choices that
// skip alternatives by their first character, expression levels walked in a
// loop); a parse with them turned off runs every rule as composed. The two
// must agree on every text: the same tree and accumulators, or a failure at
// the same offset and, traced, the same expected items, message and stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarTestUtil.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin {
namespace {

using grammartest::repeat;

std::vector<std::string> sampleTexts() {
  std::vector<std::string> out;
  for (const char* dir : {"testdata/missions", "testdata/grammar"})
    for (auto& f : grammartest::sourcesBelow(dir)) out.push_back(std::move(f.text));
  return out;
}

void expectSameParse(const std::string& text) {
  auto src = std::make_shared<const core::SourceText>(text);
  const parser::ParseResult fast = parser::parse(src);
  const parser::ParseResult slow = parser::parse(src, /*shortcuts=*/false);
  ASSERT_EQ(fast.ok(), slow.ok());
  EXPECT_EQ(fast.index(), slow.index());
  if (fast.ok()) {
    EXPECT_TRUE(*fast.value() == *slow.value());
  } else {
    EXPECT_EQ(fast.failure().depthExceeded(), slow.failure().depthExceeded());
  }
}

// The trace of a failure takes the shortcuts too, on the lines before the
// failure's; it must find exactly what the composed rules find.
void expectSameTrace(const std::string& text) {
  auto src = std::make_shared<const core::SourceText>(text);
  const parser::ParseResult fast = parser::parse(src);
  const parser::ParseResult slow = parser::parse(src, /*shortcuts=*/false);
  ASSERT_EQ(fast.ok(), slow.ok());
  if (fast.ok()) return;
  const peg::TracedFailure a = fast.failure().trace();
  const peg::TracedFailure b = slow.failure().trace();
  EXPECT_EQ(a.terminals, b.terminals);
  EXPECT_EQ(a.groups, b.groups);
  EXPECT_EQ(a.failure.index(), b.failure.index());
  EXPECT_EQ(a.failure.msg(), b.failure.msg());
  EXPECT_EQ(a.failure.stackMsg(), b.failure.stackMsg());
  EXPECT_EQ(a.failure.depthExceeded(), b.failure.depthExceeded());
}

std::string mission(const std::string& body) { return "mission m {\n" + body + "\n}\n"; }

TEST(ShortcutParse, AgreesOnTheSampleMissions) {
  const auto texts = sampleTexts();
  ASSERT_FALSE(texts.empty());
  for (const std::string& t : texts) expectSameParse(t);
}

// The long comparisons below are cut into shards, each its own test, so
// that they run side by side (under the sanitizers each whole one took
// minutes).
constexpr size_t kShards = 12;
class ShortcutShard : public ::testing::TestWithParam<size_t> {};

// Cut short anywhere, a mission fails in every way the grammar can fail.
TEST_P(ShortcutShard, AgreesOnEveryPrefixOfASample) {
  const auto texts = sampleTexts();
  ASSERT_FALSE(texts.empty());
  const std::string& t = texts.front();
  for (size_t n = GetParam(); n <= t.size(); n += kShards) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    expectSameParse(t.substr(0, n));
  }
}

TEST_P(ShortcutShard, TracesAgreeOnEveryPrefixOfASample) {
  const auto texts = sampleTexts();
  ASSERT_FALSE(texts.empty());
  const std::string& t = texts.front();
  for (size_t n = GetParam(); n <= t.size(); n += kShards) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    expectSameTrace(t.substr(0, n));
  }
}

// Every sample with a fault on one of its lines, late or early: the lines
// before it are read by the shortcuts, the rest by the composed rules.
TEST_P(ShortcutShard, TracesAgreeOnSamplesWithAFaultyLine) {
  const std::vector<std::string> faults = {
      "= =", "{", "}", "run in", "'''open", "\"open",      "aggregate x {", "break if (a or",
      "1.",  "-", "#", "\"\"\"", "$",       "set x = 5 m/"};
  std::vector<std::string> cases;
  for (const std::string& t : sampleTexts()) {
    std::vector<size_t> lineStarts = {0};
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == '\n') lineStarts.push_back(i + 1);
    // The last lines and a few spread over the text.
    std::vector<size_t> at;
    for (size_t k = 0; k < lineStarts.size(); k += 1 + lineStarts.size() / 6) at.push_back(lineStarts[k]);
    for (size_t k = lineStarts.size() > 3 ? lineStarts.size() - 3 : 0; k < lineStarts.size(); ++k)
      at.push_back(lineStarts[k]);
    for (size_t pos : at)
      for (const std::string& f : faults) {
        cases.push_back(t.substr(0, pos) + f + "\n" + t.substr(pos));
        cases.push_back(t.substr(0, pos) + f);
      }
  }
  ASSERT_FALSE(cases.empty());
  for (size_t i = GetParam(); i < cases.size(); i += kShards) {
    SCOPED_TRACE(cases[i]);
    expectSameTrace(cases[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ShortcutShard, ::testing::Range<size_t>(0, kShards));

TEST(ShortcutParse, AgreesOnExpressionsAndTheirFailures) {
  const std::vector<std::string> conditions = {
      "a or b and c",
      "a == b or c != d and e < 1 m",
      "not not abs x > 2 deg",
      "isNaN(a) or elapsed t > 3 s and elapsed_ > 1 s",
      "a + b - c * d / e % f mod g",
      "1 m + 2 m < 3 m <= 4 m",
      "a or",
      "a or b and",
      "a <",
      "(a or b",
      "a mod",
      "a modx",
      "a max b",
      "nav:depth[2] >= 40 m or orbit",
      "\"a\\tb\" == customUri \"x/y\"",
      "called and true or false",
      "x # comment\n or y",
      "$cruise m/s > 1.5 m/s",
      "nan none != NaN none",
      "andy or oranges and notes",
  };
  for (const std::string& c : conditions) {
    SCOPED_TRACE(c);
    expectSameParse(mission("  break if (" + c + ")"));
    expectSameParse(mission("  aggregate { run while (" + c + ") }"));
    expectSameTrace(mission("  break if (a)\n  break if (" + c + ")\n  run"));
    expectSameTrace(mission("  aggregate { run while (b) }\n  aggregate { run while (" + c + ") }"));
  }
}

// Aggregates and run groups are read whole in the quiet run where they take
// their common shape; every other shape, and every fault in one, must come
// out as the composed rules have it.
TEST(ShortcutParse, AgreesOnAggregatesAndRunGroups) {
  const std::vector<std::string> runGroups = {
      "run in parallel",
      "run in progression",
      "run in sequence",
      "run in sequence repeat = 3",
      "run in sequence repeat = \"n\"",
      "run in sequence repeat",
      "run\n in # why\n sequence",
      "run in sequencex",
      "run in sequence$",
      "run in par",
      "run in prog",
      "run in",
      "run",
      "run inparallel",
      "run when (a > 1 m)",
      "run while (b)",
      "run when",
      "run inx parallel",
      "runs in parallel",
      "run in parallel repeat = 2",
      "run in progression\n  repeat = 2",
  };
  const std::vector<std::string> heads = {
      "aggregate a {\n",
      "aggregate {\n",
      "aggregate a { ",
      "aggregate a {\n  '''why'''\n",
      "aggregate a {\n  arguments { x = 1 m }\n  output { y = 2 m }\n",
      "aggregate a {\n  test_code {{{ t }}}\n",
      "aggregate a\n",
      "aggregate 1 {\n",
  };
  const std::vector<std::string> tails = {
      "\n}",
      "\n  break if (c)\n}",
      "\n  timeout duration = P1M\n}",
      "\n  preemptive (d)\n}",
      "\n  aggregate b { run in parallel }\n}",
      "\n  behavior Pilot:Loiter { run in parallel }\n}",
      " }",
      "\n  zzz\n}",
      "\n",
      "\n  '''late'''\n}",
  };
  for (const std::string& head : heads)
    for (const std::string& group : runGroups)
      for (const std::string& tail : tails) {
        const std::string agg = head + "  " + group + tail;
        SCOPED_TRACE(agg);
        expectSameParse(mission("  " + agg));
        expectSameParse(agg);
        expectSameTrace(mission("  aggregate a { run in parallel }\n  " + agg));
      }
}

TEST(ShortcutParse, AgreesNearTheNestingBound) {
  for (int n : {80, 85, 90, 95, 100, 105, 110, 120}) {
    SCOPED_TRACE(n);
    expectSameParse(mission("  break if (" + repeat("(", n) + "a" + repeat(")", n) + ")"));
    expectSameParse(mission("  break if (" + repeat("not ", n * 4) + "a)"));
    expectSameParse(mission(repeat("aggregate { run in parallel\n", n * 2) + repeat("}\n", n * 2)));
    expectSameParse(mission("  break if (" + repeat("(a + ", n) + "b" + repeat(")", n) + ")"));
    expectSameTrace(mission("  break if (" + repeat("(\n", n) + "a" + repeat(")", n) + ")"));
    expectSameTrace(mission(repeat("aggregate { run in parallel\n", n * 2) + repeat("}\n", n)));
  }
}

// The quiet run remembers where the whitespace before a token ends, also
// from the blanks it read after the token before; argument names and their
// "=" are looked for without tokens; a few unit names are remembered.
TEST(ShortcutParse, AgreesOnTheTextBetweenTokens) {
  const std::vector<std::string> bodies = {
      "  arguments { a = 1 m\tb\t=\t2 m }",
      "  arguments { a = 1 m  # after\n  b = 2 m }",
      "  arguments { a\n  = 1 m\n  b # c\n = 2 m }",
      "  arguments { a = 1 m b = 2 m c [0 .. 1] = [1 m, 2 m] }",
      "  arguments { in = 1 m }",
      "  arguments { inx = 1 m in.x = 2 m run$ = 3 m }",
      "  arguments { a = 1 m \r\n b = 2 m }",
      "  arguments { a = 1 m b = 2 M c = 3 m d = 4 km e = 5 m/s f = 6 m g = 7 s h = 8 h i = 9 m "
      "j = 1 ms k = 2 m }",
      "  arguments { s = \"tr\\u00e9s \xc3\xa9t\xc3\xa9 \xf0\x9f\x8c\x8a\" t = \"a\\\"b\\\\c\" u = 1 m }",
      "  '''\xf0\x9f\x8c\x8a ''x'' \\''' '''''' '''\n  arguments { a = 1 m }",
      "  \"\"\"q \"\" \\\" \"\"\"\n  arguments { a = 1 m }",
      "  # \xf0\x9f\x8c\x8a\n  arguments { a = nan none b = NaN none c = $cruise m/s }",
      "  arguments { a = 1 m }   ",
      "  arguments { a = 1 m }\t# last",
  };
  for (const std::string& b : bodies) {
    SCOPED_TRACE(b);
    expectSameParse(mission(b));
    expectSameParse("mission m {\n" + b + "}");
    expectSameTrace(mission(b + "\n  arguments {"));
    expectSameTrace(mission(b + " =="));
  }
}

}  // namespace
}  // namespace orvalin
