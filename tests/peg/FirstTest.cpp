// What a parser may do before it reads a byte is read from its rules
// (`NodeBase::first`); shortcuts skip by it. The terminals' own first bytes
// against what they match, byte by byte, and the composition rules on small
// grammars.
#include "PegTestUtil.h"

#include <functional>

#include "core/parsing/peg/Shortcuts.h"

namespace orvalin::peg::testing {
namespace {

using detail::ByteFlags;
using detail::First;
using detail::firstOf;

std::string bytesOf(const ByteFlags& b) {
  std::string out;
  for (unsigned i = 0; i < 256; ++i)
    if (b[i]) out += static_cast<char>(i);
  return out;
}

// Each terminal matches a text that begins with byte b (followed by the rest
// of a text it would match) exactly when b is one of its first bytes.
TEST(PegFirst, TerminalsBeginWithTheBytesTheyMatch) {
  struct Row {
    const char* what;
    P<Unit> terminal;
    std::string rest;  // what follows the first byte in a match
    bool asciiOnly;    // bytes past ASCII are all taken as possible
  };
  const auto notQuote = [](char32_t c) { return c != U'"' && c != U'\\'; };
  const Row rows[] = {
      {"lit", lit("abc"), "bc", false},
      {"ilit, both letter cases", ilit("nAn"), "an", false},
      {"ilit of punctuation", ilit(".."), ".", false},
      {"charIn", charIn("a-c_$"), "", false},
      {"charsWhileIn", charsWhileIn("0-9", 1), "", false},
      {"charPred", charPred(notQuote, "notQuote"), "", true},
      {"charsWhile", charsWhile(notQuote, 1), "", true},
      {"anyChar", anyChar(), "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ByteFlags lead{};
    ASSERT_TRUE(r.terminal.node()->leadBytes(lead));
    EXPECT_EQ(bytesOf(lead), bytesOf(firstOf(r.terminal.node()).bytes));
    for (unsigned b = 0; b < (r.asciiOnly ? 0x80u : 0x100u); ++b) {
      const std::string text = std::string(1, static_cast<char>(b)) + r.rest;
      EXPECT_EQ(parse(text, r.terminal).ok(), lead[b]) << "byte " << b;
    }
    if (r.asciiOnly) {
      for (unsigned b = 0x80; b < 0x100; ++b) {
        EXPECT_TRUE(lead[b]) << "byte " << b;
      }
    }
  }
}

TEST(PegFirst, ComposesAlongTheWayToTheFirstByte) {
  const auto keep = [](Ctx&) {};
  Rule<Unit> self("self");
  self = seq(opt(lit("(")), self, lit(")"));
  struct Row {
    const char* what;
    P<Unit> grammar;
    std::string bytes;
    bool empty, commits, acts;
    int levels;
  };
  const Row rows[] = {
      {"a sequence: up to its first item that reads a byte", seq(opt(lit("x")), lit("y"), lit("z")), "xy",
       false, false, false, 0},
      {"a choice: all alternatives", alt(lit("a"), charIn("0-2"), pass()), "012a", true, false, false, 0},
      {"a repetition of at least one", rep1(lit("q")), "q", false, false, false, 0},
      {"a commit point before a byte", seq(cut(), lit("a")), "a", false, true, false, 0},
      {"a commit point after one", seq(lit("a"), cut()), "a", false, false, false, 0},
      {"a look-ahead reads nothing", seq(notAhead(lit("k")), lit("m")), "m", false, false, false, 0},
      {"a callback given the context before a byte", seq(map(pass(), keep), lit("a")), "a", false, false,
       true, 0},
      {"named rules count levels", named("n", seq(named("m", opt(lit("a"))), lit("b"))), "ab", false, false,
       false, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const First f = firstOf(r.grammar.node());
    EXPECT_EQ(bytesOf(f.bytes), r.bytes);
    EXPECT_EQ(f.empty, r.empty);
    EXPECT_EQ(f.commits, r.commits);
    EXPECT_EQ(f.acts, r.acts);
    EXPECT_EQ(f.levels, r.levels);
  }
  // A rule that can come back to itself before a byte: nothing is known.
  const First loop = firstOf(self.p().node());
  EXPECT_TRUE(loop.commits && loop.acts && loop.bytes['x']);
  EXPECT_EQ(loop.levels, detail::kUnknownLevels);
  // The whole walk counts every item's levels; a recursive one has no bound.
  EXPECT_EQ(detail::levelsOf(seq(lit("a"), named("deep", named("deeper", lit("b")))).node()), 2);
  EXPECT_EQ(detail::levelsOf(self.p().node()), detail::kUnknownLevels);
}

// A rule keeps its answer once known; one asked before a rule it reaches
// was defined, or on the way round a loop, is asked again later.
TEST(PegFirst, AKeptAnswerIsTheOneAFreshWalkGives) {
  Rule<Unit> later("later");
  Rule<Unit> user("user");
  user = alt(later, lit("a"));
  const First before = firstOf(user.p().node());
  EXPECT_TRUE(before.commits && before.acts);
  EXPECT_EQ(detail::levelsOf(user.p().node()), detail::kUnknownLevels);
  later = lit("b");
  EXPECT_EQ(bytesOf(firstOf(user.p().node()).bytes), "ab");
  EXPECT_EQ(detail::levelsOf(user.p().node()), 2);

  // `inner` met on the way round `outer`'s loop, and then asked alone.
  Rule<Unit> outer("outer");
  Rule<Unit> inner("inner");
  inner = alt(seq(opt(lit("i")), outer), lit("j"));
  outer = alt(inner, lit("o"));
  const std::string viaOuter = bytesOf(firstOf(outer.p().node()).bytes);
  const First alone = firstOf(inner.p().node());
  EXPECT_EQ(bytesOf(alone.bytes), bytesOf(First::unknown().bytes));
  EXPECT_EQ(alone.levels, detail::kUnknownLevels);
  EXPECT_EQ(viaOuter, bytesOf(First::unknown().bytes));
}

TEST(PegFirst, KeywordsAMatchBeginsWith) {
  // Words are leading keywords only where a grammar's token says so: plain
  // literals have none.
  EXPECT_TRUE(detail::leadingWordsOf(alt(lit("a"), lit("b")).node()).empty());
}

// A trace lists what could have stood at the failure: the bytes the
// terminals tried there begin with.
TEST(PegFirst, ATraceGathersTheBytesThatCouldHaveStoodThere) {
  const P<Unit> g = seq(opt(lit("x")), alt(lit("yes"), charIn("0-2"), opaque(lit("z"), "<:z")));
  auto r = parse("\x01", g);
  ASSERT_FALSE(r.ok());
  const TracedFailure t = r.failure().trace();
  EXPECT_EQ(bytesOf(t.expectedBytes), "012xyz");
  EXPECT_EQ(bytesOf(t.expectedBytes), bytesOf(firstOf(g.node()).bytes));
}

}  // namespace
}  // namespace orvalin::peg::testing
