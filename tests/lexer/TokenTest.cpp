// The token builders, and whole texts read token by token.
#include <string>
#include <tuple>
#include <vector>

#include "LexSupport.h"
#include "core/cutil/Text.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"
#include "core/source/SourceText.h"

namespace orvalin::lextest {
namespace {

using ast::Terminal;

struct Tok {
  std::string preWs;
  int32_t index;
  std::string lexeme;
  std::string postWs;
  int32_t indexLim;
};

void expectTerminal(const Terminal& t, const Tok& want) {
  EXPECT_EQ(t.preWs(), want.preWs);
  EXPECT_EQ(t.index(), want.index);
  EXPECT_EQ(t.lexeme(), want.lexeme);
  EXPECT_EQ(t.postWs(), want.postWs);
  EXPECT_EQ(t.indexLim(), want.indexLim);
}

struct TokRow {
  std::string text;
  std::optional<Tok> tok;  // a match
  int32_t failAt = 0;      // a failure
  std::vector<std::string> expected = {};
};

void checkTokens(const peg::P<Terminal>& rule, const std::vector<TokRow>& rows) {
  for (const TokRow& row : rows) {
    SCOPED_TRACE("text " + cutil::literalize(row.text));
    auto r = peg::parse(row.text, rule);
    ASSERT_EQ(r.ok(), row.tok.has_value());
    if (row.tok) {
      expectTerminal(r.value(), *row.tok);
    } else {
      EXPECT_EQ(r.failure().index(), row.failAt);
      EXPECT_EQ(attemptOrder(r.failure().trace().terminals), row.expected);
    }
  }
}

TEST(TokenBuilders, KeywordIsAWholeWordTowardsIdentifierCharacters) {
  const auto kw = ws::keyword("mission");
  checkTokens(kw, {
                      {"mission", Tok{"", 0, "mission", "", 7}},
                      {"mission x", Tok{"", 0, "mission", "", 7}},
                      {"mission\n  x", Tok{"", 0, "mission", "\n", 7}},
                      {"mission{", Tok{"", 0, "mission", "", 7}},
                      {"mission-", Tok{"", 0, "mission", "", 7}},
                      {"\n  mission # top\n\n", Tok{"\n  ", 3, "mission", " # top\n", 10}},
                      // Before the word: where it is missing, the word is the expected item,
                      // beside what could have stood before it.
                      {"Mission", std::nullopt, 0, {SP, HASH, R"("mission")"}},
                      {"missi", std::nullopt, 0, {SP, HASH, R"("mission")"}},
                      {"  # c\n  x", std::nullopt, 8, {SP, HASH, R"("mission")"}},
                      // After the word: an identifier character ends the match there, and
                      // the look-ahead leaves no expected item of its own.
                      {"missionX", std::nullopt, 7, {}},
                      {"mission_1", std::nullopt, 7, {}},
                      {"mission2", std::nullopt, 7, {}},
                      {"mission.x", std::nullopt, 7, {}},
                  });
  checkTokens(ws::keyword("run"), {
                                      {"run$x", Tok{"", 0, "run", "", 3}},
                                      {"run:x", Tok{"", 0, "run", "", 3}},
                                  });
}

TEST(TokenBuilders, KeywordFollowedByAnIdentifierCharacterReportsTheLookAhead) {
  auto r = peg::parse("missionX", ws::keyword("mission"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().trace().failure.label(), "!idChar");
}

TEST(TokenBuilders, TerminalWrapsAnyTokenRule) {
  checkTokens(ws::terminal(lx::identifier()),
              {
                  {"foo", Tok{"", 0, "foo", "", 3}},
                  {"\n  foo", Tok{"\n  ", 3, "foo", "", 6}},
                  {"  a.b.c bar", Tok{"  ", 2, "a.b.c", "", 7}},
                  {"x\t# c\r\n  y", Tok{"", 0, "x", "\t# c\r\n", 1}},
                  {"  # c\n  1x", std::nullopt, 8, {SP, HASH, LOW, UP, US, DOL}},
                  {"", std::nullopt, 0, {SP, HASH, LOW, UP, US, DOL}},
              });
  // The lexeme is the rule's value, not the source text it covered.
  checkTokens(ws::terminal(lx::quotedId()), {
                                                {R"(  "a\tb" # c)", Tok{"  ", 2, "\"a\tb\"", " # c", 7}},
                                            });
  checkTokens(ws::terminal(lx::number()), {
                                              {"nan ", Tok{"", 0, "NaN", " ", 3}},
                                          });
}

TEST(TokenBuilders, FailedTokenGivesBackItsLeadingWhitespace) {
  const auto either = peg::alt(ws::terminal(lx::digits()), ws::terminal(lx::identifier()));
  auto r = peg::parse("  # c\n  abc", either);
  ASSERT_TRUE(r.ok());
  expectTerminal(r.value(), Tok{"  # c\n  ", 8, "abc", "", 11});
}

TEST(TokenBuilders, FailureRightAfterATokenCarriesTheItemsTriedThere) {
  // Whatever was tried at the end of the text stands beside the missing word:
  // the stop of the identifier run, the text after the token, the frame of
  // the next token. The compile facade drops the whitespace items again.
  const auto two = peg::seq(ws::terminal(lx::identifier()), ws::keyword("mission"));
  const std::string kw = R"("mission")";
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"abc", {LOW, UP, DIG, US, DOT, DOL, BL, NL, SP, HASH, kw}},
      {"abc \t", {BL, NL, SP, HASH, kw}},
      {"abc # c", {NL, SP, HASH, kw}},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(cutil::literalize(text));
    auto r = peg::parse(text, two);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().index(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(attemptOrder(r.failure().trace().terminals), expected);
  }
}

// A little tokenizer over the lexical rules, for whole texts.
struct Tokens {
  std::vector<Terminal> tokens;
  std::string endWs;
};

const peg::P<Tokens>& tokenizer() {
  static const peg::P<Tokens> rule = [] {
    const auto punct = peg::capture(peg::charIn("{}()=,~[]"));
    const auto tok = peg::alt(ws::keyword("mission"), ws::keyword("run"), ws::terminal(lx::longString()),
                              ws::terminal(lx::quotedId()), ws::terminal(lx::number()),
                              ws::terminal(lx::identifier()), ws::terminal(punct));
    return peg::map(peg::seq(peg::rep(tok), ws::preWs(), peg::end()),
                    [](std::vector<Terminal>&& ts, std::string&& endWs) {
                      return Tokens{std::move(ts), std::move(endWs)};
                    });
  }();
  return rule;
}

Tokens tokenize(const std::string& text) {
  auto r = peg::parse(text, tokenizer());
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.failure().trace().failure.msg());
  return r.ok() ? r.value() : Tokens{};
}

TEST(WholeText, TextBetweenTwoTokensIsDividedOnce) {
  struct Row {
    std::string text;
    std::vector<Tok> toks;
    std::string endWs;
  };
  const std::vector<Row> rows = {
      {"{  # note\n    run", {{"", 0, "{", "  # note\n", 1}, {"    ", 14, "run", "", 17}}, ""},
      {"{   \n\n# x\n  run", {{"", 0, "{", "   \n", 1}, {"\n# x\n  ", 12, "run", "", 15}}, ""},
      {"{ run", {{"", 0, "{", "", 1}, {" ", 2, "run", "", 5}}, ""},
      {"{ # open\n\n  # about\n  x",
       {{"", 0, "{", " # open\n", 1}, {"\n  # about\n  ", 22, "x", "", 23}},
       ""},
      {"x\r\ny", {}, ""},  // a carriage return is no whitespace: no tokenization
      {"\n\n# only a comment\n\n", {}, "\n\n# only a comment\n\n"},
      {"a # end\n\n# trailer\n", {{"", 0, "a", " # end\n", 1}}, "\n# trailer\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("text " + cutil::literalize(row.text));
    auto r = peg::parse(row.text, tokenizer());
    if (row.toks.empty() && row.endWs.empty()) {
      EXPECT_FALSE(r.ok());
      continue;
    }
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().tokens.size(), row.toks.size());
    for (size_t i = 0; i < row.toks.size(); ++i) expectTerminal(r.value().tokens[i], row.toks[i]);
    EXPECT_EQ(r.value().endWs, row.endWs);
  }
}

// Every character lands in exactly one token or whitespace field, and each
// token starts where the text before it ends (offsets in UTF-16 code units).
void expectRoundTrip(const std::string& text) {
  const Tokens t = tokenize(text);
  std::string rebuilt;
  for (const Terminal& tok : t.tokens) {
    rebuilt += tok.preWs();
    EXPECT_EQ(tok.index(), core::utf16Length(rebuilt)) << "token " << tok.lexeme();
    rebuilt += tok.lexeme();
    EXPECT_EQ(tok.indexLim(), core::utf16Length(rebuilt)) << "token " << tok.lexeme();
    rebuilt += tok.postWs();
  }
  rebuilt += t.endWs;
  EXPECT_EQ(rebuilt, text);
}

TEST(WholeText, ReadingTokenByTokenGivesBackEveryCharacter) {
  expectRoundTrip(
      "# Survey pattern, first leg\n"
      "\n"
      "mission survey {   # the top\n"
      "  '''Runs the first leg.\n"
      "  # not a comment: inside a long string\n"
      "  '''\n"
      "\n"
      "\t# indented comment\n"
      "  depth = -12.5 m  # below the thermocline\n"
      "  label = \"leg # one\"\n"
      "  speed=NaN\n"
      "  list = [1, 2,3]#tight\n"
      "  \"\"\"second\"\"\" ~ x.y.z\n"
      "}\n"
      "\n"
      "# trailer without line end");
  expectRoundTrip("");
  expectRoundTrip("   \n\t\n");
  expectRoundTrip("a");
  expectRoundTrip("a#");
}

TEST(WholeText, CharactersOutsideTheBmpCountTwoOffsetUnits) {
  // Each of U+1F30A and U+1F41F takes four bytes and two UTF-16 units.
  const std::string wave = "\xF0\x9F\x8C\x8A";
  const std::string fish = "\xF0\x9F\x90\x9F";
  const std::string text = "# " + wave + fish + "\n  foo # " + fish + "\nbar";
  const Tokens t = tokenize(text);
  ASSERT_EQ(t.tokens.size(), 2u);
  // "# " (2) + two characters (4) + "\n  " (3).
  expectTerminal(t.tokens[0], Tok{"# " + wave + fish + "\n  ", 9, "foo", " # " + fish + "\n", 12});
  // 12 + " # " (3) + one character (2) + "\n" (1).
  expectTerminal(t.tokens[1], Tok{"", 18, "bar", "", 21});
  expectRoundTrip(text);
  // Non-ASCII text inside tokens counts the same way.
  const Tokens s = tokenize("\"" + wave + "\" x");
  ASSERT_EQ(s.tokens.size(), 2u);
  EXPECT_EQ(s.tokens[0].indexLim(), 4);
  EXPECT_EQ(s.tokens[1].index(), 5);
}

// The quiet run reads a token in one step; it must behave exactly like the
// token spelled out from the public whitespace and token rules, also where
// the nesting bound cuts it short.
TEST(TokenBuilders, OneStepTokenMatchesTheComposedRulesAtEveryNestingBound) {
  using T3 = std::tuple<std::string, int32_t, std::string, std::string>;
  const auto build = [](T3&& t) {
    return Terminal(std::move(std::get<0>(t)), std::get<1>(t), std::move(std::get<2>(t)),
                    std::move(std::get<3>(t)));
  };
  const auto composedKeyword = [&](std::string_view w) {
    return peg::named("keyword", peg::map(peg::seq(ws::preWs(), peg::index(), peg::capture(peg::lit(w)),
                                                   peg::notAhead(lx::idChar()), ws::postWS()),
                                          build));
  };
  const auto composedTerminal = [&](const peg::P<std::string>& rule) {
    return peg::named("terminal", peg::map(peg::seq(ws::preWs(), peg::index(), rule, ws::postWS()), build));
  };
  struct Row {
    const char* name;
    peg::P<Terminal> token;
    peg::P<Terminal> composed;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"keyword", ws::keyword("run"), composedKeyword("run"), "  run # c\n x"},
      {"keyword before an id char", ws::keyword("run"), composedKeyword("run"), " runs"},
      {"missing keyword", ws::keyword("run"), composedKeyword("run"), " walk"},
      {"terminal", ws::terminal(lx::identifier()), composedTerminal(lx::identifier()), "\n abc \n"},
      {"missing terminal", ws::terminal(lx::digits()), composedTerminal(lx::digits()), " abc"},
  };
  for (const Row& row : rows) {
    for (int depth = 1; depth <= 8; ++depth) {
      SCOPED_TRACE(std::string(row.name) + ", nesting bound " + std::to_string(depth));
      expectSameOutcome(peg::parse(row.text, row.token, {.maxDepth = depth}),
                        peg::parse(row.text, row.composed, {.maxDepth = depth}));
    }
  }
}

}  // namespace
}  // namespace orvalin::lextest
