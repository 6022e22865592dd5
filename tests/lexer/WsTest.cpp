// The whitespace and comment rules, each at the start of a text.
#include "core/cutil/Text.h"
#include "core/parsing/lexer/Ws.h"

#include "LexSupport.h"

namespace orvalin::lextest {
namespace {

// Most tests here are tables handed to checkRows: a match row gives the text, the value taken and
// the offset reached, a fails row the offset of the failure and the items expected there. A rule
// need not use up its text, so many rows end in extra characters that show where it stops. The
// last test has no table: expectSameInBothRuns generates all short texts over six characters and
// compares what a rule takes in the quiet run and in the traced one, collecting the values in a
// Seen passed as user context.
TEST(WsSpaces, SpaceCharactersAreExactlySpaceTabAndLineFeed) {
  checkRows(ws::space(), {
                             match(" x", " ", 1),
                             match("\t", "\t", 1),
                             match("\nx", "\n", 1),
                             fails("\r\n", 0, {SP}),
                             fails("\f", 0, {SP}),
                             fails("\v", 0, {SP}),
                             fails("\xC2\xA0", 0, {SP}),  // no-break space
                             fails("a", 0, {SP}),
                             fails("", 0, {SP}),
                         });
}

// The two rules differ only on an empty run: on "x" spaces0 matches "" at offset 0, while spaces1
// fails there.
TEST(WsSpaces, RunsCrossLinesAndStopAtOtherCharacters) {
  checkRows(ws::spaces0(), {
                               match("\t \n  x", "\t \n  ", 5),
                               match("x", "", 0),
                               match("", "", 0),
                               match(" \r\n", " ", 1),
                           });
  checkRows(ws::spaces1(), {
                               match(" x", " ", 1),
                               match("\n\n\n", "\n\n\n", 3),
                               fails("x", 0, {SP}),
                               fails("", 0, {SP}),
                               fails("\r ", 0, {SP}),
                           });
}

TEST(WsSpaces, LineEndIsOneLineFeed) {
  checkRows(ws::nl(), {
                          match("\n", "\n", 1),
                          match("\n\n", "\n", 1),
                          fails("\r\n", 0, {NL}),
                          fails("", 0, {NL}),
                      });
  // The line feed has to come first, so " \n" fails at offset 0. After it the run goes on over
  // further blank lines: "\n\n  \nx" is taken up to offset 5.
  checkRows(ws::nlSpaces0(), {
                                 match("\n\n  \nx", "\n\n  \n", 5),
                                 match("\n", "\n", 1),
                                 fails(" \n", 0, {NL}),
                                 fails("", 0, {NL}),
                             });
  checkRows(ws::end(), {
                           match("", "", 0),
                           fails(" ", 0, {EOI}),
                           fails("\n", 0, {EOI}),
                       });
}

TEST(WsComments, CommentRulesDifferInTheLineEndAndSpacesTheyTake) {
  // A carriage return counts as comment text, hence offset 4 for "# c\r\n"; the line feed is left
  // unread. The end of the text closes a comment just as well.
  checkRows(ws::comment0(), {
                                match("# c\r\n", "# c\r", 4),
                                match("#\n  x", "#", 1),
                                match("# last", "# last", 6),
                                match("# a # b\n", "# a # b", 7),
                                fails("x", 0, {HASH}),
                                fails("", 0, {HASH}),
                                fails(" #", 0, {HASH}),
                            });
  checkRows(ws::comment1(), {
                                match("# c\r\n", "# c\r\n", 5),
                                match("#\n  x", "#\n", 2),
                                match("# last", "# last", 6),
                                match("# a\n\n", "# a\n", 4),
                                fails("x", 0, {HASH}),
                            });
  // Whitespace after the comment is taken across lines, but not a second comment: "# a\n\n\t# b\n"
  // stops at offset 6, right before the next hash.
  checkRows(ws::commentSpaces(), {
                                     match("# c\r\n \t", "# c\r\n \t", 7),
                                     match("#\n  x", "#\n  ", 4),
                                     match("# last", "# last", 6),
                                     match("# a\n\n\t# b\n", "# a\n\n\t", 6),
                                     fails("x", 0, {HASH}),
                                     fails("", 0, {HASH}),
                                 });
}

TEST(WsPreWs, TakesBlankLinesWholeCommentLinesAndIndentation) {
  // Spaces and comments alternate for as long as either is found. In "# a\n\n\t# b\n x" the first
  // comment ends at 4, the blank line and tab at 6, the second comment at 10 and the indentation
  // at 11. With nothing to take, the rule matches "" instead of failing.
  checkRows(ws::preWs(), {
                             match("# first\n# second\n\nmission", "# first\n# second\n\n", 18),
                             match("  # note\n  mission", "  # note\n  ", 11),
                             match("\n  # about\n  x", "\n  # about\n  ", 13),
                             match("# a\n\n\t# b\n x", "# a\n\n\t# b\n ", 11),
                             match("x", "", 0),
                             match("", "", 0),
                             match("  \n", "  \n", 3),
                             match("# last", "# last", 6),
                             // A carriage return outside a comment is left for the next rule.
                             match(" \r\n", " ", 1),
                             match("\"# no\"", "", 0),
                         });
}

TEST(WsPostWs, TakesTheRestOfTheLineOnlyWhenItIsBlankOrAComment) {
  // At most one line feed is taken, so "   \n\n# x\n  run" stops at 4 and the rest is left to the
  // preWs of the next token. Where the line goes on, as in " run", even the blanks are given back
  // and the value is empty.
  checkRows(ws::postWS(), {
                              match("  # note\n    run", "  # note\n", 9),
                              match("   \n\n# x\n  run", "   \n", 4),
                              match(" run", "", 0),
                              match("", "", 0),
                              match("  \t", "  \t", 3),
                              match("\n\n", "\n", 1),
                              match("\t# a # b\nx", "\t# a # b\n", 9),
                              match("#x\n", "#x\n", 3),
                              match("  #\n", "  #\n", 4),
                              match("  # c", "  # c", 5),
                              match("\r\n", "", 0),
                              match(" # c\r\n", " # c\r\n", 6),
                              match("\f\n", "", 0),
                          });
}

TEST(WsPostWs, PartsFailWhereTheLineGoesOn) {
  // Unlike postWS, these rules fail when the line goes on, and they fail behind the blanks already
  // read: "  x" at offset 2, not 0.
  checkRows(ws::spacesAndEolOrEnd(), {
                                         match(" \t\nx", " \t\n", 3),
                                         match("  ", "  ", 2),
                                         fails("  x", 2, {BL, NL, EOI}),
                                         fails("\r\n", 0, {BL, NL, EOI}),
                                         fails("#", 0, {BL, NL, EOI}),
                                     });
  // The comment must begin on the same line, so a leading line feed fails at offset 0.
  checkRows(ws::expected(), {
                                match(" # c\nx", " # c\n", 5),
                                match("# c", "# c", 3),
                                fails(" x", 1, {BL, HASH}),
                                fails("\n# c", 0, {BL, HASH}),
                            });
}

}  // namespace
}  // namespace orvalin::lextest

namespace orvalin::lextest {
namespace {

// The quiet first run of a parse reads the text around tokens another way
// than the traced re-run of a failure; both must take the same text. Every
// text over a small alphabet is read by both: the rule's value is recorded,
// then a forced failure makes the engine re-run it traced.
struct Seen {
  // Entries stand in the order of the runs, the quiet one first.
  std::vector<std::pair<std::string, bool>> values;  // value, traced
};

// The rule has to match every generated text, if only with "", because its value is recorded only
// after a match. A failed ASSERT leaves just this helper, so the caller still goes on to its next
// rule.
void expectSameInBothRuns(const peg::P<std::string>& rule, const char* name) {
  const auto probe = peg::seq(
      peg::map(rule,
               [](std::string&& v, peg::Ctx& c) { c.user<Seen>().values.emplace_back(v, c.verbose()); }),
      peg::fail());
  const std::string alphabet = " \t\n\r#a";
  std::vector<std::string> texts = {""};
  // Each round extends the texts of the previous length, held in [from, to), by each of the six
  // characters. Lengths 0 to 6 give 1 + 6 + 36 + 216 + 1296 + 7776 + 46656 = 55987 texts.
  for (size_t len = 1, from = 0; len <= 6; ++len) {
    // Fixed before the inner loop appends; with texts.size() as its bound that loop would run into
    // its own new entries and not end.
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char ch : alphabet) texts.push_back(texts[i] + ch);
    from = to;
  }
  for (const std::string& text : texts) {
    // Fresh for each text, so the count below covers one parse. It must live until trace() has
    // been called, since the re-run writes to it through the user context.
    Seen seen;
    auto r = peg::parse(text, probe, {.user = peg::UserCtx::of(&seen)});
    ASSERT_FALSE(r.ok());
    (void)r.failure().trace();
    // One entry from each run; checked before the indexing below, which would otherwise read past
    // the end.
    ASSERT_EQ(seen.values.size(), 2u) << name;
    ASSERT_FALSE(seen.values[0].second);
    ASSERT_TRUE(seen.values[1].second);
    // The message is built only on failure, which keeps literalize out of the many passing rounds.
    ASSERT_EQ(seen.values[0].first, seen.values[1].first) << name << " on " << cutil::literalize(text);
  }
}

TEST(WsQuietAndTracedRuns, TakeTheSameText) {
  // Both rules accept the empty match, as the helper requires; a rule such as spaces1, which fails
  // on "", would stop at the count check.
  expectSameInBothRuns(ws::preWs(), "preWs");
  expectSameInBothRuns(ws::postWS(), "postWS");
}

}  // namespace
}  // namespace orvalin::lextest
