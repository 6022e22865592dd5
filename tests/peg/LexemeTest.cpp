// Lexeme rules read in one loop in the quiet run (runs of one-byte items,
// word lists, delimited texts, choices of them) must end, fail and yield as
// their composed rules do, on every text of a table that probes their edges,
// and in a trace leave the items the composed rules leave.
#include "PegTestUtil.h"

#include <array>
#include <memory>

#include "core/parsing/peg/CharRun.h"
#include "core/parsing/peg/Delimited.h"
#include "core/parsing/peg/Lexeme.h"

namespace orvalin::peg::testing {
namespace {

// "do" is the beginning of "done", and "x.y" holds a dot, so the list tests both a shared prefix
// and a word byte that is not a letter.
constexpr std::array<std::string_view, 4> kWords = {"do", "done", "if", "x.y"};

const P<Unit>& wordChar() {
  static const P<Unit> rule = charIn("a-z.");
  return rule;
}
const P<Unit>& words() {
  static const P<Unit> rule = wordList("words", kWords, wordChar());
  return rule;
}

// The table is indexed by the byte after the backslash. Its three filled entries must stay in step
// with the class and the mapping of `escape` in `quoted`, or the two runs decode differently.
std::shared_ptr<const std::array<char, 256>> escapeTable() {
  auto t = std::make_shared<std::array<char, 256>>();
  t->fill(0);
  (*t)['n'] = '\n';
  (*t)['\\'] = '\\';
  (*t)['"'] = '"';
  return t;
}

// A name: not a listed word, a letter or "$", then letters, "." and "-".
const P<std::string>& name() {
  // `notAt` looks at the whole run of word bytes. "dox" and "do.x" are names because their runs
  // are not listed, while "do-x" is refused: "-" is no word byte, so the run there is "do",
  // although `more` would accept the dash.
  static const P<std::string> rule = charRun(
      "name",
      {.notAt = words(), .first = alt(charIn("a-z"), lit("$")), .more = alt(charIn("a-z."), lit("-"))});
  return rule;
}
// At least one digit after a "#".
const P<std::string>& count() {
  // `min` counts the items of `more` and not the "#", so "#" and "#x" fail while "#12a" ends at 3.
  static const P<std::string> rule = charRun("count", {.first = lit("#"), .more = charIn("0-9"), .min = 1});
  return rule;
}
// A quoted text on one line, "\n", "\\" and "\"" decoded.
const P<std::string>& quoted() {
  static const P<std::string> rule = [] {
    const P<std::string> escape = map(seq(lit("\\"), capture(charIn("n\\\\\""))),
                                      [](std::string&& l) { return std::string(1, l == "n" ? '\n' : l[0]); });
    // The minimum of one makes each plain piece advance. The three excluded characters are those
    // that end the text, start an escape or break the line.
    const P<std::string> plain =
        capture(charsWhile([](char32_t c) { return c != U'\n' && c != U'\\' && c != U'"'; }, 1));
    return delimited(named("quoted", map(seq(lit("\""), rep(alt(escape, plain)), lit("\"")),
                                         [](std::vector<std::string>&& parts) {
                                           // The delimiters yield no value, so they are put back
                                           // by hand and the value differs from the text read only
                                           // where an escape was decoded.
                                           std::string out = "\"";
                                           for (const std::string& s : parts) out += s;
                                           return out + "\"";
                                         })),
                     Delimited{"\"", "\"", '\\', escapeTable(), "\n"});
  }();
  return rule;
}
// A long text between "''", raw, any character after a backslash.
const P<std::string>& raw() {
  static const P<std::string> rule = [] {
    // A single quote is an item only where it does not start the closing pair, so "''x'y''" is
    // read whole. Of five quotes in a row, the first four are an empty text and the fifth is left
    // unread.
    const P<Unit> item = alt(charsWhile([](char32_t c) { return c != U'\\' && c != U'\''; }, 1),
                             seq(lit("\\"), anyChar()), seq(notAhead(lit("''")), lit("'")));
    return delimited(named("raw", capture(seq(lit("''"), rep(item), lit("''")))),
                     Delimited{"''", "''", '\\', nullptr, ""});
  }();
  return rule;
}
// The alternatives start with "#", with a quote, and with a letter or "$", so no text can begin
// two of them.
const P<std::string>& either() {
  static const P<std::string> rule = lexemeChoice("either", {count(), raw(), name()});
  return rule;
}

// The small depths make the bound fall within or near the rules' own nesting, where a shortcut
// could wrongly succeed or fail at another place.
void expectAgrees(const P<std::string>& rule, const std::string& text) {
  for (int maxDepth : {1, 2, 3, 4, kDefaultMaxDepth}) {
    SCOPED_TRACE(maxDepth);
    auto quick = parse(text, rule, {.maxDepth = maxDepth});
    auto composed = parse(text, rule, {.maxDepth = maxDepth, .shortcuts = false});
    expectSameOutcome(quick, composed);
    // A failed ASSERT leaves only the helper it stands in. Without this return,
    // `composed.failure()` could be called on a parse that succeeded.
    if (::testing::Test::HasFatalFailure()) return;
    if (!quick.ok()) {
      EXPECT_EQ(quick.failure().trace().toString(), composed.failure().trace().toString());
    }
  }
}

TEST(PegLexemes, QuietStepsEndAsTheComposedRules) {
  // Each text goes to each rule, so failures on foreign input are compared too. The bytes C0 A2
  // and C1 9C are overlong UTF-8 forms of the quote and the backslash: both runs must treat them
  // alike.
  const std::vector<std::string> texts = {
      "",
      "a",
      "abc-d.e x",
      "do",
      "done",
      "dox",
      "do-x",
      "do.x",
      "x.y",
      "x.yz",
      "x.y-z",
      "if",
      "$do",
      "$",
      "-a",
      "#",
      "#12a",
      "#x",
      "\"\"",
      "\"ab\"",
      "\"a\\nb\"",
      "\"a\\qb\"",
      "\"ab",
      "\"a\nb\"",
      "\"a\\",
      "\"\xC0\xA2\"",
      "\"\xE2\x82\xAC\"",
      "''x''",
      "''x'y''",
      "''x\\'''",
      "''x",
      "''x\\",
      "'''''",
      "''\xC1\x9C''",
      "'x",
  };
  for (const auto* rule : {&name(), &count(), &quoted(), &raw(), &either()}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(cutil::literalize(text));
      expectAgrees(*rule, text);
    }
  }
}

TEST(PegLexemes, TheyTellTokensWhetherTheirValueIsTheTextRead) {
  struct Row {
    const P<std::string>* rule;
    std::string text;
    bool asRead;
  };
  const Row rows[] = {{&name(), "abc", true},
                      {&quoted(), "\"ab\"", true},
                      {&quoted(), "\"a\\nb\"", false},
                      {&raw(), "''a\\nb''", true},
                      {&either(), "#1", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const QuietLexeme* q = quietLexemeOf(*r.rule);
    ASSERT_NE(q, nullptr);
    // Starting from the opposite of the expected answer exposes a `quiet` that matches without
    // setting the flag.
    bool asRead = !r.asRead;
    std::string value;
    const QuickResult res = q->quiet(r.text, 0, &value, asRead);
    ASSERT_EQ(res.kind, QuickResult::Match);
    EXPECT_EQ(asRead, r.asRead);
    // Comparing with the whole row text works because each of these texts is read to its end.
    EXPECT_EQ(asRead, value == r.text);
  }
  // This asks about the rule and not about one text: `quoted` says no since it may decode an
  // escape, even though "\"ab\"" came out as read above.
  EXPECT_TRUE(quietLexemeOf(name())->yieldsItsText());
  EXPECT_FALSE(quietLexemeOf(quoted())->yieldsItsText());
  EXPECT_TRUE(quietLexemeOf(either())->yieldsItsText());
  EXPECT_EQ(quietLexemeOf(P<std::string>(capture(lit("a")))), nullptr);
}

TEST(PegLexemes, AWordListIsTheLongestRunOfWordBytes) {
  for (std::string_view w : kWords) EXPECT_TRUE(isWordOf(words(), w));
  for (std::string_view w : {"", "d", "don", "dones", "x", "x.", "x.y.", "if "})
    EXPECT_FALSE(isWordOf(words(), w));
  // The run "dz" is not listed, so the list fails at its start under its own name, and the trace
  // has no terminals from inside it.
  auto r = parse("dz", words());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.index(), 0);
  const TracedFailure t = r.failure().trace();
  EXPECT_TRUE(t.terminals.empty());
  EXPECT_EQ(t.failure.label(), "words");
  EXPECT_EQ(parse("done.", words()).ok(), false);
  EXPECT_EQ(parse("done-", words()).index(), 4);
}

// Refused are an item that may match nothing, a minimum of 2, a character wider than one byte, a
// `notAt` that is no word list, a choice of something other than a lexeme, and a word with a
// space, which `wordChar` does not accept.
TEST(PegLexemes, ItemsOfRunsReadOneAsciiByte) {
  EXPECT_THROW(byteRun(opt(lit("a")), 0), std::invalid_argument);
  EXPECT_THROW(byteRun(charIn("a"), 2), std::invalid_argument);
  EXPECT_THROW(byteRun(drop(charPred([](char32_t c) { return c > 0x7f; }, "wide")), 1),
               std::invalid_argument);
  EXPECT_THROW(charRun("r", {.notAt = lit("a"), .more = charIn("a")}), std::invalid_argument);
  EXPECT_THROW(lexemeChoice("c", {capture(lit("a"))}), std::invalid_argument);
  EXPECT_THROW(wordList("w", std::array<std::string_view, 1>{"a b"}, wordChar()), std::invalid_argument);
}

}  // namespace
}  // namespace orvalin::peg::testing
