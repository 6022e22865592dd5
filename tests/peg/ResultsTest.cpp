// Typed results, offsets in UTF-16 units, the user context, rules and the
// nesting bound.
#include <memory>
#include <optional>
#include <tuple>

#include "PegTestUtil.h"

namespace orvalin::peg::testing {
namespace {

// Fails where no letter stands, which is what lets `opt(word())` below come out empty on ":".
P<std::string> word() { return capture(charsWhileIn("a-z")); }

TEST(PegResults, SequenceKeepsValuesInOrderAndDropsUnits) {
  // `index()` reads nothing and yields the current offset: after "ab," that is 3. The commas yield
  // units, which leave the tuple.
  auto pair = seq(word(), ",", index(), ",", word());
  auto r = parse("ab,,cd", pair);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), std::make_tuple(std::string("ab"), int32_t{3}, std::string("cd")));

  // A sequence with one value left yields it bare and not as a tuple of one, and a sequence with
  // none yields a unit.
  auto single = seq("(", word(), ")");
  static_assert(std::is_same_v<decltype(single), P<std::string>>);
  EXPECT_EQ(parse("(x)", single).value(), "x");
  static_assert(std::is_same_v<decltype(seq("a", "b")), P<Unit>>);
}

TEST(PegResults, OptionRepetitionAndChoiceValues) {
  auto g = seq(opt(word()), ":", rep(word(), {.sep = lit(",")}));
  auto r = parse("x:a,b,c", g);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::get<0>(r.value()), std::optional<std::string>("x"));
  EXPECT_EQ(std::get<1>(r.value()), (std::vector<std::string>{"a", "b", "c"}));
  auto none = parse(":", g);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(std::get<0>(none.value()), std::nullopt);
  EXPECT_TRUE(std::get<1>(none.value()).empty());

  // A later alternative overwrites what a failed one had assigned.
  auto choice = alt(seq(word(), "!"), seq(word(), "?"));
  EXPECT_EQ(parse("ab?", choice).value(), "ab");

  struct Base {
    virtual ~Base() = default;
    int kind = 0;
  };
  struct Derived : Base {
    Derived() { kind = 7; }
  };
  // The two alternatives yield pointers to different types, so the `alt` below names its result
  // type and each pointer is converted to it. The 7 shows that the object behind the base pointer
  // is still the derived one.
  auto derived = map(lit("d"), [] { return std::make_shared<const Derived>(); });
  auto base =
      alt<std::shared_ptr<const Base>>(derived, map(lit("b"), [] { return std::make_shared<const Base>(); }));
  EXPECT_EQ(parse("d", base).value()->kind, 7);
}

TEST(PegResults, MapFilterFlatMapAndCapture) {
  // `map` spreads the pair over two parameters, the "+" having dropped out.
  auto sum = map(seq(capture(charsWhileIn("0-9")), "+", capture(charsWhileIn("0-9"))),
                 [](std::string a, std::string b) { return std::stoi(a) + std::stoi(b); });
  EXPECT_EQ(parse("12+30", sum).value(), 42);

  auto even = filter(sum, [](const int& v) { return v % 2 == 0; });
  EXPECT_TRUE(parse("1+1", even).ok());
  // The sum reads all of "1+2" and gives 3, but a value the filter refuses fails at the start of
  // the filtered parser, not after what it read.
  EXPECT_EQ(parse("1+2", even).index(), 0);

  // The first word picks the parser for the rest, from a table built once.
  static const P<std::string> digitsThen = capture(charsWhileIn("0-9"));
  // Being static, both parsers can be used in the callback without a capture and outlive the parse
  // that it hands them to.
  static const P<std::string> lettersThen = capture(charsWhileIn("a-z"));
  auto dispatch = flatMap(seq(word(), ":"),
                          [](const std::string& kind) { return kind == "num" ? digitsThen : lettersThen; });
  EXPECT_EQ(parse("num:42", dispatch).value(), "42");
  EXPECT_EQ(parse("txt:ab", dispatch).value(), "ab");
  EXPECT_FALSE(parse("num:ab", dispatch).ok());

  // An item that matches nothing still counts up to the minimum, and no further.
  EXPECT_EQ(parse("", rep(pure(7), {.min = 3})).value(), (std::vector<int>{7, 7, 7}));
  // With no minimum given, the first empty match is still kept before the loop stops, so the
  // result has one item and not none.
  EXPECT_EQ(parse("", rep(pure(7))).value(), (std::vector<int>{7}));

  // `capture` drops the values inside it and yields the text they cover; the "d" is left unread.
  auto covered = capture(seq("a", rep(lit("b")), opt(lit("c"))));
  EXPECT_EQ(parse("abbd", covered).value(), "abb");
}

TEST(PegResults, OffsetsCountUtf16Units) {
  // é is 2 bytes and 1 unit; 😀 is 4 bytes and 2 units.
  const std::string text = "é😀x y";
  // The run takes é and 😀, 1 + 2 = 3 units, and "x " adds two, giving 5. The "y" stays unread, so
  // the parse ends there too.
  auto g = seq(charsWhile([](char32_t ch) { return ch != U'x'; }, 1, "[^x]"), index(), "x ", index());
  auto r = parse(text, g);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), std::make_tuple(int32_t{3}, int32_t{5}));
  EXPECT_EQ(r.index(), 5);

  // Two characters are passed before "y" fails on "x": 3 units but 2 + 4 = 6 bytes. The column in
  // the message counts from one, hence 4.
  auto f = parse(text, seq(anyChar(), anyChar(), "y"));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.failure().index(), 3);
  EXPECT_EQ(f.failure().byteIndex(), 6u);
  EXPECT_EQ(f.failure().msg(), "Position 1:4, found \"x y\"");
}

struct Offsets {
  std::vector<std::pair<size_t, int32_t>> seen;  // byte offset, reported UTF-16 offset
};

TEST(PegResults, Utf16OffsetsAgreeWithTheTextInAnyOrder) {
  // Multi-byte characters, a stray byte and a truncated sequence, long enough
  // that jumps go past the incremental walk.
  std::string text;
  while (text.size() < 1300) text += "a\xc3\xa9\xf0\x9f\x98\x80 \xff\xe2\x82z";
  // The reference for the check at the end: it converts each byte offset on its own, whatever
  // order the parse visited them in.
  const core::SourceText src(text);
  auto record =
      map(index(), [](int32_t at, Ctx& c) { c.user<Offsets>().seen.emplace_back(c.bytePos(), at); });
  // The scan matches at once and moves to an absolute byte offset. In the grammar below, each jump
  // is recorded and then made to fail, so the next alternative starts again from 0; the records
  // stay, since user state is not rolled back.
  auto to = [](size_t target) {
    return scan([target](std::string_view, size_t) { return ScanResult{ScanResult::Match, target}; }, "to");
  };
  auto oneByte = scan(
      [](std::string_view s, size_t p) {
        return p < s.size() ? ScanResult{ScanResult::Match, p + 1} : ScanResult{ScanResult::NoMatch, p};
      },
      "byte");
  // Jumps back and forth from the start, then forward byte by byte (inside
  // characters too).
  auto g = seq(
      alt(seq(to(300), record, fail()), seq(to(5), record, fail()), seq(to(700), record, fail()),
          seq(to(699), record, fail()), seq(to(1000), record, fail()), seq(to(1200), record, fail()), pass()),
      rep(seq(oneByte, record)));
  Offsets offsets;
  ASSERT_TRUE(parse(text, g, {.user = UserCtx::of(&offsets)}).ok());
  // One record for each byte read by the repetition, plus the six jumps. This also proves that the
  // repetition reached the end of the text, which the grammar itself does not demand.
  ASSERT_EQ(offsets.seen.size(), text.size() + 6);
  for (const auto& [byte, at] : offsets.seen) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(at, src.toUtf16(byte));
  }
}

TEST(PegResults, CaseInsensitiveLiteralsAndClasses) {
  // In "a\\-z" the dash is escaped, so the class holds just "a", "-" and "z", and "a-zb" ends at 3
  // before the "b". A run short of its minimum fails at its start: "1x" gives 0, not 1.
  const Case cases[] = {
      {"ilit ignores ASCII case", ilit("MiSsIoN"), "mission", true, 7},
      {"ilit compares other bytes exactly", ilit("é"), "É", false, 0},
      {"lit is case-sensitive", lit("mission"), "Mission", false, 0},
      {"class ranges and single characters", drop(rep(charIn("a-c_"))), "ab_cd", true, 4},
      {"escaped dash is a member", drop(rep(charIn("a\\-z"))), "a-zb", true, 3},
      {"trailing dash is a member", drop(rep(charIn("0-9-"))), "1-2x", true, 3},
      {"run with a minimum", charsWhileIn("0-9", 2), "1x", false, 0},
      {"predicate over code points", charPred([](char32_t ch) { return ch == U'é'; }, "[é]"), "é", true, 1},
      {"any character takes a whole UTF-8 sequence", seq(anyChar(), end()), "😀", true, 2},
  };
  for (const Case& k : cases) expectOutcome(k);
  // A class refuses a member outside ASCII; `charPred` takes such characters, as in the table.
  EXPECT_THROW(charIn("é"), std::invalid_argument);
}

struct Acc {
  std::vector<std::string> seen;
};

TEST(PegResults, UserContextSideEffectsAreNeverWithdrawn) {
  auto note = [](std::string s) { return map(lit(s), [s](Ctx& c) { c.user<Acc>().seen.push_back(s); }); };
  // "a" is noted, then its alternative fails and the next one is taken.
  auto g = seq(alt(seq(note("a"), "x"), seq(note("a"), note("b"))), end());
  // On "ab" the first alternative notes "a" and fails at "x", then the second notes "a" again and
  // "b".
  Acc acc;
  auto r = parse("ab", g, {.user = UserCtx::of(&acc)});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(acc.seen, (std::vector<std::string>{"a", "a", "b"}));

  Acc other;
  acc.seen.clear();
  auto f = parse("ac", g, {.user = UserCtx::of(&acc)});
  ASSERT_FALSE(f.ok());
  // Tracing runs the grammar again, callbacks included, so a context of its own keeps these notes
  // out of `acc`.
  f.failure().trace(UserCtx::of(&other));
  EXPECT_EQ(other.seen, (std::vector<std::string>{"a", "a"}));
  // Without one of its own, the re-run writes to the first parse's context.
  f.failure().trace();
  // Two notes come from the parse and two from the second trace; the first trace wrote to `other`.
  EXPECT_EQ(acc.seen, (std::vector<std::string>{"a", "a", "a", "a"}));

  // A missing context, or one of another type, is a programming error: it throws when a callback
  // asks for it and does not become a parse failure.
  EXPECT_THROW(parse("ab", g), std::logic_error);
  int wrongType = 0;
  EXPECT_THROW(parse("ab", g, {.user = UserCtx::of(&wrongType)}), std::logic_error);
}

TEST(PegResults, RulesReferBeforeDefinitionAndName) {
  Rule<int> list{"list"};
  // `list.p()` can be used before the rule has its definition, which is what makes the recursion
  // possible.
  list = alt(map(seq("(", rep(list.p()), ")"),
                 [](std::vector<int> v) {
                   // Each pair of parentheses counts one plus what it holds: each "(x)" gives 1,
                   // and the outer pair gives 1 + 1 + 1 + 0 = 3.
                   int n = 1;
                   for (int k : v) n += k;
                   return n;
                 }),
             map(lit("x"), [] { return 0; }));
  EXPECT_EQ(parse("((x)(x)x)", list).value(), 3);
  EXPECT_EQ(list.name(), "list");

  Rule<Unit> undefined{"later"};
  // Creating an undefined rule is allowed; running it throws.
  EXPECT_THROW(parse("x", undefined), std::logic_error);
}

TEST(PegResults, NestingBoundIsASyntaxFailure) {
  Rule<Unit> expr{"expr"};
  // Each level reads one "(" before entering `expr` again, so nine parentheses need ten levels and
  // just fit a bound of 10.
  expr = alt(seq("(", expr, ")"), lit("x"));
  struct Row {
    const char* what;
    int maxDepth;
    int levels;
    bool ok;
  };
  const Row rows[] = {
      {"within the bound", 10, 9, true},
      {"one level too deep", 10, 10, false},
      {"far too deep for any stack", kDefaultMaxDepth, 200000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string text = std::string(row.levels, '(') + "x" + std::string(row.levels, ')');
    auto r = parse(text, expr, {.maxDepth = row.maxDepth});
    EXPECT_EQ(r.ok(), row.ok);
    if (row.ok) continue;
    EXPECT_TRUE(r.failure().depthExceeded());
    // The rule entered at offset k is level k + 1, so the first one past the bound starts at
    // offset `maxDepth`.
    EXPECT_EQ(r.failure().index(), row.maxDepth);
    EXPECT_EQ(r.failure().msg(), "Expected nesting of at most " + std::to_string(row.maxDepth) +
                                     " levels:1:" + std::to_string(row.maxDepth + 1) + ", found \"" +
                                     text.substr(row.maxDepth, 10) + "\"");
  }

  // Final even where a look-ahead or a choice would otherwise go on.
  const std::string deep = std::string(50, '(') + "x";
  // The second alternative could read all of `deep`, so a failure here shows that passing the
  // bound also ends the choice around the look-ahead.
  auto guarded = alt(seq(ahead(expr), "never"), drop(charsWhileIn("(x")));
  auto r = parse(deep, guarded, {.maxDepth = 20});
  ASSERT_FALSE(r.ok());
  TracedFailure t = r.failure().trace();
  EXPECT_TRUE(t.failure.depthExceeded());
  EXPECT_EQ(t.terminals, std::vector<std::string>{"nesting of at most 20 levels"});

  // A grammar names the traced failure from the state of the parse that hit
  // the bound; the quiet run keeps the bound's own label.
  ParseOptions naming{.maxDepth = 20,
                      .depthLabel = [](const Ctx& c) { return "deep at " + std::to_string(c.bytePos()); }};
  auto n = parse(deep, expr, naming);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.failure().label(), "nesting of at most 20 levels");
  const TracedFailure nt = n.failure().trace();
  EXPECT_TRUE(nt.failure.depthExceeded());
  // The label is built where the bound was passed: twenty "(" have been read, so the byte position
  // is 20.
  EXPECT_EQ(nt.failure.label(), "deep at 20");
  EXPECT_EQ(nt.terminals, std::vector<std::string>{"deep at 20"});

  // Recursion through a parser that a callback hands out counts as well.
  static P<Unit> viaCallback;
  // The callback reads the static variable only when it runs, after this assignment, so the parser
  // can hand out itself without a `Rule`.
  viaCallback = alt(flatMap(lit("("), [] { return viaCallback; }), lit("x"));
  auto f = parse(std::string(200000, '(') + "x", viaCallback);
  ASSERT_FALSE(f.ok());
  EXPECT_TRUE(f.failure().depthExceeded());
  // One more than with a `Rule`, because the outermost parser is not handed out by a callback and
  // does not count as a level.
  EXPECT_EQ(f.failure().index(), kDefaultMaxDepth + 1);
}

}  // namespace
}  // namespace orvalin::peg::testing
