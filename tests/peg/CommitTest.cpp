// Ordered choice, greedy options and repetitions, and commit points.
#include "PegTestUtil.h"

namespace orvalin::peg::testing {
namespace {

// The last two values of a row are whether the parse succeeds and the offset where it ends or
// fails. Several failing rows hold a later alternative that would match, such as "ac", so their
// failure shows that it was not tried. On "abx" both inner alternatives stop at 2, but the
// uncommitted choice reports 1, its own start.
TEST(PegCommit, ThroughChoice) {
  const Case cases[] = {
      {"later alternative tried after an uncommitted failure", alt(seq("a", "b"), seq("a", "c")), "ac", true,
       2},
      {"first success wins although a later one is longer", alt(lit("a"), lit("ab")), "ab", true, 1},
      {"failure after a commit point is final", alt(seq("a", cut(), "b"), seq("a", "c")), "ac", false, 1},
      {"commit state is cleared for each alternative", alt(seq("a", cut(), "b"), lit("c")), "c", true, 1},
      {"commit made inside a nested choice stays in force",
       alt(seq(alt(seq("a", cut()), lit("x")), "b"), lit("ac")), "ac", false, 1},
      {"commit made inside a named rule stays in force",
       alt(seq(named("r", seq("a", cut())), "b"), lit("ac")), "ac", false, 1},
      {"choice of uncommitted failures fails at its start", seq("a", alt(seq("b", "c"), seq("b", "d"))),
       "abx", false, 1},
      {"commit before the choice keeps its failure final",
       alt(seq("a", cut(), alt(lit("b"), lit("c"))), lit("ad")), "ad", false, 1},
  };
  for (const Case& k : cases) expectOutcome(k);
}

// In the last row the outer commit must not reach into the option: on "xa" the attempt matches
// "a", misses "b" at 2 and is undone to 1, where the plain "a" then matches. If the commit stayed
// in force during the attempt, that miss would be final.
TEST(PegCommit, ThroughOption) {
  const Case cases[] = {
      {"failed option yields none and consumes nothing", seq(opt(seq("a", "b")), "a", "c"), "ac", true, 2},
      {"option that failed after a commit point is final", seq(opt(seq("a", cut(), "b")), "a", "c"), "ac",
       false, 1},
      {"option never gives back", seq(opt(lit("a")), "a"), "a", false, 1},
      {"commit inside a matched option stays in force", alt(seq(opt(seq("a", cut())), "b"), lit("ac")), "ac",
       false, 1},
      {"option clears an outer commit for its own attempt", seq("x", cut(), opt(seq("a", "b")), "a"), "xa",
       true, 2},
  };
  for (const Case& k : cases) expectOutcome(k);
}

// A separator is consumed only together with the item after it. On "ab,ab,c" the second comma is
// read, "ab" misses at 6, and the repetition goes back to 5 so that ",c" can match up to 7. With a
// cut in the separator the same miss is final. Each iteration starts uncommitted, but a commit
// made by a finished one holds afterwards: on "abd" the missing "c" at 2 rules out the alternative
// "abd". On "xac" the failure is reported at 2, where "b" missed, not at 1, where the iteration
// began.
TEST(PegCommit, ThroughRepetition) {
  const Case cases[] = {
      {"uncommitted iteration ends the repetition before its separator",
       seq(rep(lit("ab"), {.sep = lit(",")}), ",c"), "ab,ab,c", true, 7},
      {"iteration that fails after its commit point is final", seq(rep(seq("a", cut(), "b")), "c"), "abac",
       false, 3},
      {"commit of an earlier iteration does not make a later one final", seq(rep(seq("a", cut(), "b")), "c"),
       "abc", true, 3},
      {"after the repetition a committed iteration keeps the commit",
       alt(seq(rep(seq("a", cut(), "b")), "c"), lit("abd")), "abd", false, 2},
      {"without commit points the enclosing choice goes on", alt(seq(rep(seq("a", "b")), "c"), lit("abd")),
       "abd", true, 3},
      {"commit inside the separator makes the next item final",
       seq(rep(lit("a"), {.sep = seq(",", cut())}), ",b"), "a,b", false, 2},
      {"repetition never gives back", seq(rep(lit("a")), "a"), "aa", false, 2},
      {"too few iterations fail at the failed iteration's start", drop(rep(lit("a"), {.min = 2})), "ab",
       false, 1},
      {"at most max iterations", seq(rep(lit("a"), {.max = 2}), "a"), "aaa", true, 3},
      {"an iteration matching nothing ends the repetition", drop(rep(opt(lit("x")))), "y", true, 0},
      {"repetition below its minimum keeps the outer commit",
       alt(seq("x", cut(), rep1(seq("a", "b"))), lit("xac")), "xac", false, 2},
  };
  for (const Case& k : cases) expectOutcome(k);
}

// Commits do not cross the edge of a look-ahead in either direction. In the first row "b" misses
// after an inner cut, yet the alternative "a" is still tried. In the third the cut stands before
// the look-ahead, so its failure at 1 is final although "ab" would match.
TEST(PegCommit, LookAheadRestoresCommitState) {
  const Case cases[] = {
      {"committed failure inside a positive look-ahead is a plain failure",
       alt(seq(ahead(seq("a", cut(), "b")), "x"), lit("a")), "a", true, 1},
      {"commit inside a negative look-ahead is withdrawn",
       alt(seq(notAhead(seq("a", cut())), "q"), lit("ab")), "ab", true, 2},
      {"look-ahead keeps a commit made before it", alt(seq("a", cut(), ahead(lit("x")), "b"), lit("ab")),
       "ab", false, 1},
      {"look-ahead consumes nothing", seq(ahead(lit("ab")), "abc"), "abc", true, 3},
      {"negative look-ahead fails where the item matches", seq(notAhead(lit("a")), anyChar()), "a", false, 0},
  };
  for (const Case& k : cases) expectOutcome(k);
}

}  // namespace
}  // namespace orvalin::peg::testing
