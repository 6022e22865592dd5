// Implicit whitespace between items, given back when the next item matches
// nothing (except at the end of the text), and committed whitespace failures.
#include "PegTestUtil.h"

namespace orvalin::peg::testing {
namespace {

// The minimum of 0 lets the run match nothing, so two items that touch, as in "ab", still form a
// sequence.
P<Unit> spaceRun() { return charsWhileIn(" ", 0); }

// Blanks and "/* */" comments; an unterminated comment is a committed failure
// at the end of the text, as in the header scanner.
P<Unit> commentWs() {
  return scan(
      [](std::string_view s, size_t p) {
        // Blanks and comments may alternate in any number, so the loop returns to the blanks after
        // each comment. It ends at the first text that opens no comment, and p never passes
        // s.size().
        for (;;) {
          while (p < s.size() && s[p] == ' ') ++p;
          if (s.substr(p, 2) != "/*") return ScanResult{ScanResult::Match, p};
          const size_t e = s.find("*/", p + 2);
          if (e == std::string_view::npos) return ScanResult{ScanResult::CommittedFail, s.size()};
          p = e + 2;
        }
      },
      "\"*/\"");
}

TEST(PegWhitespace, SequenceGivesBack) {
  const auto ws = spaceRun();
  // The number is where the match ends or, for a failure, the position reported. In "a c" the
  // blank moves the position from 1 to 2, the optional "b" matches nothing there, and the end goes
  // back to 1.
  const Case cases[] = {
      {"whitespace between two items", wseq(ws, "a", "b"), "a  b", true, 4},
      {"no whitespace needed", wseq(ws, "a", "b"), "ab", true, 2},
      {"given back before an item that matched nothing", wseq(ws, "a", opt(lit("b"))), "a c", true, 1},
      {"kept when the empty item stands at the end of the text", wseq(ws, "a", opt(lit("b"))), "a  ", true,
       3},
      {"skipped again before the next item", wseq(ws, "a", opt(lit("b")), "c"), "a c", true, 3},
      {"the next item fails after the whitespace", wseq(ws, "a", "b"), "a  c", false, 3},
      {"nothing before the first item", wseq(ws, "a"), " a", false, 0},
      {"a commit point gives the whitespace back too", seq(wseq(ws, "a", cut()), "b"), "a b", false, 1},
      {"plain sequences skip nothing", seq("a", "b"), "a b", false, 1},
  };
  for (const Case& k : cases) expectOutcome(k);
}

TEST(PegWhitespace, RepetitionGivesBack) {
  const auto ws = spaceRun();
  // In "a , a ,b" the second "a" ends at 5. The blank and comma after it lead to no further item,
  // so both are given back.
  const Case cases[] = {
      {"between iterations", drop(rep(lit("a"), {.ws = ws})), "a a  a", true, 6},
      {"given back after the last iteration", drop(rep(lit("a"), {.ws = ws})), "a a b", true, 3},
      {"around separators", drop(rep(lit("a"), {.sep = lit(","), .ws = ws})), "a , a ,b", true, 5},
      {"an item that matched nothing gives its whitespace back", drop(rep(opt(lit("a")), {.ws = ws})), "a b",
       true, 1},
      {"too few iterations", drop(rep(lit("a"), {.min = 3, .ws = ws})), "a a b", false, 3},
      {"an empty item after a separator gives back the whitespace after the separator",
       drop(rep(opt(lit("a")), {.sep = lit(","), .ws = ws})), "a , b", true, 3},
      {"an empty separator and an empty item give back all the whitespace",
       drop(rep(opt(lit("a")), {.sep = opt(lit(",")), .ws = ws})), "a  b", true, 1},
  };
  for (const Case& k : cases) expectOutcome(k);
}

TEST(PegWhitespace, CommittedWhitespaceFailureIsFinal) {
  const auto ws = commentWs();
  const Case cases[] = {
      {"comment between items", wseq(ws, "a", "b"), "a /* x */ b", true, 11},
      {"unterminated comment in a sequence", alt(wseq(ws, "a", "b"), lit("a /*")), "a /* b", false, 6},
      {"unterminated comment in a repetition", drop(rep(lit("a"), {.ws = ws})), "a a /* a", false, 8},
      {"inside a look-ahead it is a plain failure", alt(seq(ahead(wseq(ws, "a", "b")), "x"), lit("a /*")),
       "a /*", true, 4},
  };
  for (const Case& k : cases) expectOutcome(k);
  // The expected terminal is the label given to scan, with its quotes, and not the "b" that the
  // sequence would read next.
  EXPECT_EQ(terminalsOf(wseq(ws, "a", "b"), "a /* b"), std::vector<std::string>{"\"*/\""});
}

}  // namespace
}  // namespace orvalin::peg::testing
