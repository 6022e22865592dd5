// The token rules, each at the start of a text: what they take, what they
// yield, and where and with which expected items they fail.
#include "core/parsing/lexer/Lx.h"

#include "LexSupport.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::lextest {
namespace {

// The trailing underscore keeps this name apart from the NAN macro of <cmath>.
const std::string NAN_ = R"("nan")";

// The rule takes the longest run of letters, digits, "_" and ".", and the whole run has to be
// reserved. In "in.out" the run is all six characters, so it fails although "in" is reserved; in
// "or$x" it stops at "$", and "or" matches. "elapsed" and "elapsed_" are both reserved, so
// "elapsed_(" gives the longer one.
TEST(LxKeyword, LongestIdentifierRunMustBeAReservedWord) {
  // Offsets count UTF-16 units, not bytes. A row with the wrong outcome ends its table through the
  // ASSERT in checkRows, so the rows after it go unchecked.
  checkRows(lx::Keyword(), {
                               match("in", "in", 2),
                               match("in ", "in", 2),
                               match("in(", "in", 2),
                               match("in-", "in", 2),
                               match("in$", "in", 2),
                               match("in\xC3\xA9", "in", 2),  // a letter outside ASCII ends the word
                               match("insert(", "insert", 6),
                               match("call ", "call", 4),
                               match("called(", "called", 6),
                               match("elapsed_(", "elapsed_", 8),
                               match("elapsed(", "elapsed", 7),
                               match("readData", "readData", 8),
                               match("true", "true", 4),
                               match("test_code", "test_code", 9),
                               match("or$x", "or", 2),
                               match("priorityHere", "priorityHere", 12),
                               // No shorter word is tried when the longest one runs on.
                               fails("inside", 0, {}),
                               fails("ins", 0, {}),
                               fails("in1", 0, {}),
                               fails("in_x", 0, {}),
                               fails("in.out", 0, {}),
                               fails("inserted", 0, {}),
                               fails("callee", 0, {}),
                               fails("elapsed_x", 0, {}),
                               fails("readDatum.", 0, {}),
                               fails("readdata", 0, {}),
                               fails("ReadData", 0, {}),
                               fails("TRUE", 0, {}),
                               fails("True", 0, {}),
                               fails("test", 0, {}),
                               fails("test_", 0, {}),
                               fails("or.x", 0, {}),
                               fails("or_1", 0, {}),
                               fails("timeout", 0, {}),
                               fails("touch", 0, {}),
                               fails("duration", 0, {}),
                               fails("priorityHereX", 0, {}),
                               fails("", 0, {}),
                               fails("1", 0, {}),
                               fails(" in", 0, {}),
                               fails("\"in\"", 0, {}),
                           });
}

TEST(LxKeyword, FailureNamesTheRuleAndLeavesNoExpectedItem) {
  // The reserved words are never offered as what could have stood there.
  const Outcome o = runRule(lx::Keyword(), "x");
  EXPECT_TRUE(o.expected.empty());
  // With no expected item recorded, the traced label is what still tells which rule failed.
  EXPECT_EQ(o.tracedLabel, "Keyword");
}

// The characters appended below, ":", "/" and "-", belong to the name rule under test but end the
// keyword run, so the reserved word is seen on its own and the name is refused.
TEST(LxKeyword, ReservedWordsAreNoNamesButOtherKeywordsAre) {
  // A word added to the reserved list is covered with no change here. The last check in the loop
  // relies on no reserved word being another one plus "1", since that text must read as a name.
  for (const std::string& w : lx::reservedWords()) {
    SCOPED_TRACE(w);
    EXPECT_TRUE(lx::isReservedWord(w));
    EXPECT_TRUE(runRule(lx::Keyword(), w + " ").ok);
    EXPECT_FALSE(runRule(lx::identifier(), w).ok);
    EXPECT_FALSE(runRule(lx::behaviorId(), w + ":x").ok);
    EXPECT_FALSE(runRule(lx::filename4insert(), w + "/x").ok);
    EXPECT_FALSE(runRule(lx::unitName(), w + "-x").ok);
    // Followed by an identifier character it is an ordinary name again.
    EXPECT_EQ(runRule(lx::identifier(), w + "1").value, w + "1");
  }
  // Adding one of these to the reserved list would make identifier refuse it, and texts that use
  // it as a name would no longer parse.
  for (const char* w : {"duration", "id", "interval", "outputArg", "parallel", "period", "progression",
                        "refId", "sequence", "strategy", "timeout", "touch"}) {
    SCOPED_TRACE(w);
    EXPECT_FALSE(lx::isReservedWord(w));
    EXPECT_EQ(runRule(lx::identifier(), w).value, w);
  }
}

// Expected items come in the order the alternatives are tried, so LOW before UP is part of what is
// checked.
TEST(LxClasses, CharacterClassesAreAscii) {
  checkRows(lx::lowercase(), {match("q", "q", 1), fails("Q", 0, {LOW})});
  checkRows(lx::uppercase(), {match("Q", "Q", 1), fails("q", 0, {UP})});
  checkRows(lx::letter(), {
                              match("a1", "a", 1),
                              match("Q", "Q", 1),
                              fails("1", 0, {LOW, UP}),
                              fails("_", 0, {LOW, UP}),
                              fails(" ", 0, {LOW, UP}),
                              fails("\xC3\xA9", 0, {LOW, UP}),
                          });
  checkRows(lx::digit(), {
                             match("7", "7", 1), fails("x", 0, {DIG}),
                             fails("\xD9\xA3", 0, {DIG}),  // an Arabic-Indic digit
                         });
  // These are also the characters that let a keyword run on. "$" is not among them, although
  // identifier accepts it.
  checkRows(lx::idChar(), {
                              match(".", ".", 1),
                              match("_", "_", 1),
                              match("z", "z", 1),
                              match("0", "0", 1),
                              fails("$", 0, {LOW, UP, DIG, US, DOT}),
                              fails(":", 0, {LOW, UP, DIG, US, DOT}),
                              fails("/", 0, {LOW, UP, DIG, US, DOT}),
                              fails("-", 0, {LOW, UP, DIG, US, DOT}),
                          });
}

// A name starts with a letter, "_" or "$" and may go on with digits and "." as well, so "abc-def"
// gives "abc" and "x." keeps its dot. The reserved check looks at the keyword run, which ends at
// "$" but not at ".": "mission$x" is refused because its run is "mission", while in "mission.x"
// the run is the whole text and the name passes.
TEST(LxNames, Identifier) {
  checkRows(lx::identifier(), {
                                  match("abc_1.d$e", "abc_1.d$e", 9),
                                  match("_x", "_x", 2),
                                  match("$", "$", 1),
                                  match("_", "_", 1),
                                  match("$1", "$1", 2),
                                  match("ab:cd", "ab", 2),
                                  match("abc-def", "abc", 3),
                                  match("x.", "x.", 2),
                                  match("a..$$", "a..$$", 5),
                                  match("caf\xC3\xA9", "caf", 3),
                                  match("missionX", "missionX", 8),
                                  match("missionary", "missionary", 10),
                                  match("mission.x", "mission.x", 9),
                                  match("Mission", "Mission", 7),
                                  fails("1abc", 0, {LOW, UP, US, DOL}),
                                  fails(".x", 0, {LOW, UP, US, DOL}),
                                  fails("", 0, {LOW, UP, US, DOL}),
                                  // A reserved word leaves nothing of its own to expect.
                                  fails("mission", 0, {}),
                                  fails("mission$x", 0, {}),
                                  fails("in:x", 0, {}),
                              });
}

TEST(LxNames, DollarIdLetterOnlyNameBehaviorIdAndInsertFileName) {
  // After "$" come letters and "_" but no digits, so "$ab_c1" ends at 5. The failure offset is 1
  // once "$" has been read.
  checkRows(lx::dollarId(), {
                                match("$ab_c1", "$ab_c", 5),
                                match("$_", "$_", 2),
                                fails("$1", 1, {LOW, UP, US}),
                                fails("$", 1, {LOW, UP, US}),
                                fails("ab", 0, {DOL}),
                            });
  // Letters only, and with no reserved check: "true" matches here but is refused as an identifier.
  checkRows(lx::string(), {
                              match("abc1", "abc", 3),
                              match("a_b", "a", 1),
                              match("true", "true", 4),
                              fails("_a", 0, {LOW, UP}),
                              fails("1", 0, {LOW, UP}),
                          });
  // A digit or ":" may come first here. The keyword run ends at ":", so "set:x" is refused as
  // reserved, while "setx:y" is not.
  checkRows(lx::behaviorId(), {
                                  match("ab:cd_1", "ab:cd_1", 7),
                                  match("1:x", "1:x", 3),
                                  match("setx:y", "setx:y", 6),
                                  match("Set:x", "Set:x", 5),
                                  match("Helm:TrackLine {", "Helm:TrackLine", 14),
                                  // "mission.x" is no reserved word, and "." is no character of the rule.
                                  match("mission.x", "mission", 7),
                                  fails("set:x", 0, {}),
                                  fails("-", 0, {LOW, UP, DIG, US, COLON}),
                                  fails("", 0, {LOW, UP, DIG, US, COLON}),
                              });
  // Here "/" and "." are allowed but "-" is not, so "my-file.x" gives only "my". The keyword run
  // ends at "/", which makes "run/a.x" fail; in "runs/a.x" and "run.x" it goes on past "run", and
  // they pass.
  checkRows(lx::filename4insert(), {
                                       match("../lib/m_1.x", "../lib/m_1.x", 12),
                                       match("my-file.x", "my", 2),
                                       match("runs/a.x", "runs/a.x", 8),
                                       match("run.x", "run.x", 5),
                                       fails("run/a.x", 0, {}),
                                       fails("-x", 0, {LOW, UP, DIG, US, SLASH, DOT}),
                                   });
}

// Apart from NaN the value is the source text, so twenty nines and leading zeros come through
// unchanged and nothing can overflow. A point counts only with a digit after it: "1." gives "1",
// and "1.2.3" gives "1.2". There is no exponent, so "1e5" ends at 1.
TEST(LxNumbers, Number) {
  // A number fails as a whole at 0, even when its sign was read. Items that matched at 0 are not
  // listed: for "+-2" the minus was tried and missed and the plus matched, which leaves DASH and
  // NAN_. In "NaNx" the word matched but an identifier character follows it, so NAN_ is absent. A
  // leading "." is accepted, yet it is not listed as an expected item.
  checkRows(lx::number(), {
                              match("12", "12", 2),
                              match("007", "007", 3),
                              match("1.5", "1.5", 3),
                              match(".5", ".5", 2),
                              match("-.5", "-.5", 3),
                              match("+3", "+3", 2),
                              match("-2", "-2", 2),
                              match("1.", "1", 1),
                              match("1.2.3", "1.2", 3),
                              match("1_000", "1", 1),
                              match("1e5", "1", 1),
                              match("5m/s", "5", 1),
                              match("99999999999999999999", "99999999999999999999", 20),
                              // The not-a-number word, in any letter case, always reads "NaN".
                              match("NaN", "NaN", 3),
                              match("nan", "NaN", 3),
                              match("NAN", "NaN", 3),
                              match("nAn", "NaN", 3),
                              match("NaN+1", "NaN", 3),
                              match("nan)", "NaN", 3),
                              fails("- 2", 0, {NAN_}),
                              fails("--2", 0, {NAN_}),
                              fails("+-2", 0, {DASH, NAN_}),
                              fails("-x", 0, {NAN_}),
                              fails(".", 0, {DASH, PLUS, DIG, NAN_}),
                              fails(".x", 0, {DASH, PLUS, DIG, NAN_}),
                              fails("", 0, {DASH, PLUS, DIG, NAN_}),
                              fails("NaNx", 0, {DASH, PLUS, DIG}),
                              fails("nan_1", 0, {DASH, PLUS, DIG}),
                              fails("NaN1", 0, {DASH, PLUS, DIG}),
                              fails("NaN.5", 0, {DASH, PLUS, DIG}),
                              fails("nana", 0, {DASH, PLUS, DIG}),
                              fails("-NaN", 0, {NAN_}),
                              fails("+nan", 0, {DASH, NAN_}),
                              fails("\xD9\xA1", 0, {DASH, PLUS, DIG, NAN_}),
                          });
}

TEST(LxNumbers, DigitsAndUnitNames) {
  checkRows(lx::digits(), {
                              match("0", "0", 1),
                              match("0042", "0042", 4),
                              match("12ab", "12", 2),
                              match("1.5", "1", 1),
                              fails("-1", 0, {DIG}),
                              fails("a1", 0, {DIG}),
                              fails("", 0, {DIG}),
                          });
  // A unit starts with a letter, "%" or "1"; letters, digits, "_", "/" and "-" may follow, but not
  // "%", so "m%" gives "m". Starting with "1" allows "1/s" and also takes "10" whole. "in" is
  // reserved, so neither "in" nor "in/s" can be read as a unit, while "inch" and "In" can.
  checkRows(lx::unitName(), {
                                match("m", "m", 1),
                                match("m/s", "m/s", 3),
                                match("m/s2", "m/s2", 4),
                                match("kg_m-2", "kg_m-2", 6),
                                match("%", "%", 1),
                                match("%abc", "%abc", 4),
                                match("1", "1", 1),
                                match("1/s", "1/s", 3),
                                match("10", "10", 2),
                                match("m%", "m", 1),
                                match("m.s", "m", 1),
                                match("m^2", "m", 1),
                                match("inch", "inch", 4),
                                match("In", "In", 2),
                                fails("2", 0, {LOW, UP, PCT, ONE}),
                                fails("9k", 0, {LOW, UP, PCT, ONE}),
                                fails("_m", 0, {LOW, UP, PCT, ONE}),
                                fails("/s", 0, {LOW, UP, PCT, ONE}),
                                fails("-m", 0, {LOW, UP, PCT, ONE}),
                                fails("in", 0, {}),
                                fails("in/s", 0, {}),
                            });
}

// The value keeps both quotes around the decoded text, while the end counts source characters:
// "a\tb" is 6 characters of source and 5 of value. The row with all eight escapes ends at 18, two
// characters for each and two for the quotes.
TEST(LxStrings, QuotedIdDecodesExactlyTheEightEscapes) {
  // A raw tab or carriage return is ordinary text, a raw line feed is not: with \r\n after abc the
  // failure is at 5, on the line feed. An unknown escape fails at its backslash, at 1 in "\x41",
  // and BS is then missing from the items because the backslash itself matched.
  checkRows(lx::quotedId(), {
                                match(R"("")", R"("")", 2),
                                match(R"("abc")", R"("abc")", 5),
                                match(R"("a\tb")", "\"a\tb\"", 6),
                                match(R"("say \"hi\"")", R"("say "hi"")", 12),
                                match(R"("C:\\temp")", R"("C:\temp")", 10),
                                match(R"("it's")", R"("it's")", 6),
                                match(R"("it\'s")", R"("it's")", 7),
                                match(R"("\b\t\n\f\r\'\\\"")", "\"\b\t\n\f\r'\\\"\"", 18),
                                match(R"("a # b")", R"("a # b")", 7),
                                match("\"a\t\r\xC3\xA9\" x", "\"a\t\r\xC3\xA9\"", 6),
                                match(R"("Depth \"max\"\t10 m")", "\"Depth \"max\"\t10 m\"", 21),
                                // Long strings are another rule: here only the first two quotes count.
                                match(R"("""abc""")", R"("")", 2),
                                // Where it breaks off: a raw line feed, an unknown escape, the end.
                                fails("\"abc\nx\"", 4, {BS, PLAIN, DQ}),
                                fails("\"abc\r\nx\"", 5, {BS, PLAIN, DQ}),
                                fails(R"("abc)", 4, {BS, PLAIN, DQ}),
                                fails(R"("\x41")", 1, {PLAIN, DQ}),
                                fails(R"("\u00e9")", 1, {PLAIN, DQ}),
                                fails(R"("\0")", 1, {PLAIN, DQ}),
                                fails(R"("\N")", 1, {PLAIN, DQ}),
                                fails(R"("\T")", 1, {PLAIN, DQ}),
                                fails(R"("abc\)", 4, {PLAIN, DQ}),
                                fails("abc", 0, {DQ}),
                                fails(" \"a\"", 0, {DQ}),
                            });
  // On its own the rule fails at 1, after the backslash; inside quotedId the same break is
  // reported at the backslash.
  checkRows(lx::escapedChar(), {
                                   match(R"(\")", "\"", 2),
                                   match(R"(\')", "'", 2),
                                   fails(R"(\x)", 1, {ESC}),
                                   fails(R"(\)", 1, {ESC}),
                                   fails("x", 0, {BS}),
                               });
}

TEST(LxStrings, QuotedTokenEndsShortOfItsSourceByOneUnitPerEscape) {
  // Two escapes over 12 characters of source starting at offset 10.
  auto r = peg::parse(std::string(10, ' ') + R"("a\tb\ncdef")", ws::terminal(lx::quotedId()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().index(), 10);
  EXPECT_EQ(r.value().lexeme().size(), 10u);
  // This is index plus the length of the decoded lexeme, 10 + 10, although the source runs to 22.
  // It must not be used to cut the token out of the source or to find where reading goes on;
  // r.index() gives that.
  EXPECT_EQ(r.value().indexLim(), 20);
  EXPECT_EQ(r.index(), 22);  // the parse went on after the closing quote at 21
}

TEST(LxStrings, LongStringIsRawTextBetweenEqualDelimiters) {
  // Each backslash takes one apostrophe with it, so two are left, too few to close; the last three
  // do.
  const std::string hold = "'''Hold depth until the\n\\'''surface\\''' command; it's long'''";
  // Values keep delimiters and backslashes as written. The first three matching quotes that are
  // not escaped close the string, so "'''a''''" ends at 7 and leaves one apostrophe over. In
  // "'''a\'''" the backslash takes one, two remain, and the string stays open. When the opening
  // delimiter has matched, only the other one is left as an expected item.
  checkRows(lx::longString(),
            {
                match("''''''", "''''''", 6),
                match("'''it's'''", "'''it's'''", 10),
                match("'''a''b'''", "'''a''b'''", 10),
                match("''''a'''", "''''a'''", 8),
                match("'''a''''", "'''a'''", 7),
                match("'''a\\''''", "'''a\\''''", 9),
                match("'''\\\\'''", "'''\\\\'''", 8),
                match("'''\\n'''", "'''\\n'''", 8),
                match("'''a\"\"\"b''' x", "'''a\"\"\"b'''", 11),
                match("\"\"\"a'''b\"\"\"", "\"\"\"a'''b\"\"\"", 11),
                match("\"\"\"\"\"\"", "\"\"\"\"\"\"", 6),
                match("'''a # b\n\n  c'''", "'''a # b\n\n  c'''", 16),
                match(hold, hold, static_cast<int32_t>(hold.size())),
                // Without the first backslash the line's three apostrophes close it.
                match("'''Hold depth until the\n'''surface", "'''Hold depth until the\n'''", 27),
                // Unterminated: the whole form fails where it began.
                fails("'''a\\'''", 0, {TDQ}),
                fails("'''abc", 0, {TDQ}),
                fails("'''abc\\", 0, {TDQ}),
                fails("'''a\"\"\"", 0, {TDQ}),
                fails("\"\"\"a'''", 0, {TSQ}),
                fails("abc", 0, {TSQ, TDQ}),
                fails("''", 0, {TSQ, TDQ}),
                fails(" '''a'''", 0, {TSQ, TDQ}),
            });
  checkRows(lx::longString0("\"\"\""), {
                                           match("\"\"\"x\"\"\"", "\"\"\"x\"\"\"", 7),
                                           fails("'''x'''", 0, {TDQ}),
                                       });
  // Unlike escapedChar this takes any character after the backslash, a line feed included, and
  // keeps the backslash in the value.
  checkRows(lx::escapeSeq(), {
                                 match("\\\n", "\\\n", 2),
                                 match("\\\xC3\xA9", "\\\xC3\xA9", 2),  // one character, whole
                                 fails("\\", 1, {"any-character"}),
                                 fails("x", 0, {BS}),
                             });
  // A single quote as delimiter is refused when the rule is built, before any text is parsed.
  EXPECT_THROW(lx::longString0("'"), std::invalid_argument);
}

}  // namespace
}  // namespace orvalin::lextest
