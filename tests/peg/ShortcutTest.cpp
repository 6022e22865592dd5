// A shortcut stands in for its composed rules in the quiet run, with
// shortcuts on and far enough from the nesting bound, and in a trace on the
// lines before the failure's; everywhere else, and where its step defers,
// the composed rules run.
#include "PegTestUtil.h"

#include "core/parsing/peg/Shortcuts.h"

namespace orvalin::peg::testing {
namespace {

// The step answers differently from its composed rule so that the tests see
// which one ran: it takes "ab" as "STEP", and defers on anything else.
P<std::string> probe(int levels) {
  return shortcut(
      named("ab", capture(lit("ab"))),
      [](std::string_view in, size_t pos, std::string* out) {
        if (in.substr(pos, 2) != "ab") return QuickResult{QuickResult::Defer, pos};
        if (out != nullptr) *out = "STEP";
        return QuickResult{QuickResult::Match, pos + 2};
      },
      levels);
}

TEST(PegShortcut, RunsWhereTheQuietRunMayTakeIt) {
  struct Row {
    const char* what;
    std::string text;
    ParseOptions opts;
    int levels;
    bool ok;
    std::string value;  // of a success
  };
  const Row rows[] = {
      {"the step in a quiet run", "ab", {}, 1, true, "STEP"},
      {"the rules without shortcuts", "ab", {.shortcuts = false}, 1, true, "ab"},
      {"the rules where the step defers", "ax", {}, 1, false, ""},
      {"the step where its levels just fit", "ab", {.maxDepth = 3}, 3, true, "STEP"},
      {"the rules where its levels pass the bound", "ab", {.maxDepth = 3}, 4, true, "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto res = parse(r.text, probe(r.levels), r.opts);
    ASSERT_EQ(res.ok(), r.ok);
    if (r.ok) {
      EXPECT_EQ(res.value(), r.value);
    }
  }
}

TEST(PegShortcut, StepFailureEndsTheParseWhereItSays) {
  const P<std::string> failing = shortcut(
      capture(seq(lit("a"), lit("b"))),
      [](std::string_view, size_t pos, std::string*) {
        return QuickResult{QuickResult::NoMatch, pos + 1};
      },
      1);
  auto res = parse("ax", failing);
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.failure().index(), 1);
  // The trace runs the composed rules and finds their expected item.
  const TracedFailure t = res.failure().trace();
  EXPECT_EQ(t.failure.index(), 1);
  EXPECT_EQ(t.terminalsString(), "\"b\"");
}

TEST(PegShortcut, TraceShowsTheComposedRules) {
  auto res = parse("x", seq(probe(1), end()));
  ASSERT_FALSE(res.ok());
  const TracedFailure t = res.failure().trace();
  EXPECT_EQ(t.failure.label(), "ab");
  ASSERT_EQ(t.failure.stack().size(), 1u);
  EXPECT_EQ(t.failure.stack()[0].name, "ab");
}

// Rules that stay on a line before the failure's cannot record anything for
// it: the trace reads those lines with the step and the failure's line with
// the composed rules, and finds what a trace without shortcuts finds.
TEST(PegShortcut, TraceTakesTheStepOnTheLinesBeforeTheFailure) {
  int calls = 0;
  const P<std::string> counted = shortcut(
      named("ab", capture(lit("ab"))),
      [&calls](std::string_view in, size_t pos, std::string* out) {
        ++calls;
        if (in.substr(pos, 2) != "ab") return QuickResult{QuickResult::NoMatch, pos};
        if (out != nullptr) *out = "ab";
        return QuickResult{QuickResult::Match, pos + 2};
      },
      1);
  const P<Unit> lines = drop(seq(rep(seq(counted, lit("\n"))), end()));
  const std::string text = "ab\nab\nab\nax";
  auto fast = parse(text, lines);
  auto slow = parse(text, lines, {.shortcuts = false});
  ASSERT_FALSE(fast.ok());
  ASSERT_FALSE(slow.ok());
  calls = 0;
  const TracedFailure a = fast.failure().trace();
  // Three lines read by the step, and its answer on the failure's line put
  // aside for the composed rules.
  EXPECT_EQ(calls, 4);
  calls = 0;
  const TracedFailure b = slow.failure().trace();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(a.toString(), b.toString());
  EXPECT_EQ(a.terminals, (std::vector<std::string>{"end-of-input", "\"ab\""}));
  EXPECT_EQ(a.failure.stackMsg(), b.failure.stackMsg());
}

// At the end of the text there is no byte to look at: a guarded choice still
// tries the alternatives that may match nothing or commit before a byte, as
// the composed choice does.
TEST(PegShortcut, GuardedChoiceAtTheEndOfTheTextEndsAsItsRules) {
  struct NoTrivia {
    static size_t skip(const Ctx&, size_t pos) { return pos; }
    static size_t skipText(std::string_view, size_t pos) { return pos; }
  };
  static const P<std::string> empty = guardedChoice<NoTrivia>(
      std::vector<P<std::string>>{capture(lit("a")), map(pass(), [] { return std::string("none"); })});
  static const P<std::string> committing =
      guardedChoice<NoTrivia>(std::vector<P<std::string>>{capture(lit("a")), capture(seq(cut(), lit("b")))});
  // Taken after a failed choice only where the choice did not commit.
  static const P<std::string> committingOrC = alt(committing, pure(std::string("c")));
  prepareShortcuts();
  struct Row {
    const char* what;
    P<std::string> p;
    bool ok;
    std::string value;  // of a success
  };
  const Row rows[] = {
      {"an alternative that matches nothing", empty, true, "none"},
      {"an alternative that commits first", committingOrC, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const bool shortcuts : {true, false}) {
      auto res = parse("", r.p, {.shortcuts = shortcuts});
      ASSERT_EQ(res.ok(), r.ok) << "shortcuts " << shortcuts;
      if (r.ok) {
        EXPECT_EQ(res.value(), r.value);
      }
    }
  }
}

}  // namespace
}  // namespace orvalin::peg::testing
