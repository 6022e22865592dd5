// The quiet run reads each token rule in one loop instead of through its
// composed character-class rules. Every rule, on every text of a table that
// probes the edges of the token classes, must end, fail and yield exactly as
// the composed rules do, at every nesting bound that cuts the rules short.
#include <string>
#include <vector>

#include "LexSupport.h"
#include "core/cutil/Text.h"
#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

namespace orvalin::lextest {
namespace {

// Each token rule is parsed twice on the same text, once with the engine's default for shortcuts
// and once with them turned off, and both results go to expectSameOutcome. The tests therefore
// hold no expected lexemes and check agreement between the two runs, not whether a token is right.
// tokenRules supplies the rules and kTexts most of the inputs; the three tests cross them at the
// default depth, at small nesting bounds, and inside ws::terminal with whitespace and comments
// around the text. The cases share no state that changes, so their order does not matter.
struct NamedRule {
  // Used only in the trace message, so that a failing case tells which rule it ran.
  const char* name;
  peg::P<std::string> rule;
};

// Builds a new list on each call; the range-for loops below keep the returned temporary alive
// until they end. All three tests loop over this list, so a rule added here enters each of them,
// and it has to yield a std::string because the last test also hands it to ws::terminal.
std::vector<NamedRule> tokenRules() {
  return {{"identifier", lx::identifier()},
          {"dollarId", lx::dollarId()},
          {"string", lx::string()},
          {"behaviorId", lx::behaviorId()},
          {"filename4insert", lx::filename4insert()},
          {"digits", lx::digits()},
          {"number", lx::number()},
          {"unitName", lx::unitName()},
          {"quotedId", lx::quotedId()},
          {"longString", lx::longString()}};
}

// Texts at the edges of every token class: reserved words and their
// prefixes, signs and points of numbers, not-a-number, unit characters,
// escapes, unterminated and multi-line strings, text that is not well-formed
// UTF-8 (an over-long encoding of a quote, a backslash, a line feed).
const std::vector<std::string> kTexts = {"",
                                         "abc",
                                         "and",
                                         "andx",
                                         "and.x",
                                         "and$x",
                                         "$x",
                                         "$",
                                         "$1",
                                         "$_a1",
                                         "_x.y$z",
                                         "priorityHere",
                                         "test_code",
                                         "Keyword",
                                         "a:b:c",
                                         "dir/file.orvalin x",
                                         "12",
                                         "12.5",
                                         "12.",
                                         ".5",
                                         ".",
                                         "-.5",
                                         "+7",
                                         "-x",
                                         "+",
                                         "nan",
                                         "NaN x",
                                         "nanx",
                                         "nan.",
                                         "NAN_",
                                         "%",
                                         "1/s",
                                         "m/s-2",
                                         "1x",
                                         "deg2",
                                         "\"\"",
                                         "\"ab c\"",
                                         "\"a\\\"b\"",
                                         "\"\\b\\t\\n\\f\\r\\'\\\\\"",
                                         "\"\\q\"",
                                         "\"abc",
                                         "\"ab\ncd\"",
                                         "\"a\\",
                                         "\"\xC1\x9C\"",
                                         "\"\xC0\x8A\"",
                                         "\"\xC0\xA2\"",
                                         "\"\xE2\x82\xAC\"",
                                         "\"\xFF\"",
                                         "'''abc'''",
                                         "'''a''b'''",
                                         "'''a\\'''b'''",
                                         "''''''",
                                         "'''abc",
                                         "'''a\\",
                                         "\"\"\"x\"\"\"",
                                         "\"\"\"x\"\"",
                                         "'''\xC1\x9C'''",
                                         "'''\xC0\xA7'''",
                                         "'''\\\xE2\x82\xAC'''",
                                         "<=",
                                         "<",
                                         "..",
                                         ". .",
                                         "\xE2\x82\xAC",
                                         "in/s",
                                         "in-x",
                                         "m.x",
                                         "and/x",
                                         "or.",
                                         "mod-2",
                                         "m_2/s",
                                         "in$",
                                         "run$x$",
                                         "abcdefghijklm",
                                         "customUri.x"};

// Both calls get the same bound. If only one run were cut short by its depth, the outcomes would
// differ for a reason that has nothing to do with the shortcuts.
void expectRuleAgrees(const peg::P<std::string>& rule, const std::string& text, int maxDepth) {
  expectSameOutcome(peg::parse(text, rule, {.maxDepth = maxDepth}),
                    peg::parse(text, rule, {.maxDepth = maxDepth, .shortcuts = false}));
}

TEST(TokenShortcuts, MatchTheComposedRulesOnEveryText) {
  for (const NamedRule& r : tokenRules()) {
    for (const std::string& text : kTexts) {
      // A failed check inside a helper is reported at the helper's own line, so the scoped trace
      // adds the rule and the text that led there.
      SCOPED_TRACE(std::string(r.name) + " on " + cutil::literalize(text));
      expectRuleAgrees(r.rule, text, peg::kDefaultMaxDepth);
    }
  }
}

// Ten rules, six texts and ten bounds give 600 comparisons. Each rule also meets texts of other
// classes, such as digits on "abc", so failures are compared at each bound as well as matches.
TEST(TokenShortcuts, MatchTheComposedRulesAtEveryNestingBound) {
  for (const NamedRule& r : tokenRules()) {
    for (const char* text : {"abc", "12.5", "nan", "\"a\\tb\"", "'''x'''", "<="}) {
      // Raising the bound one step at a time moves the cut through successive levels of the
      // composed rules. A shortcut that did not account for the levels it skips could match at a
      // bound where the composed rules still fail.
      for (int depth = 1; depth <= 10; ++depth) {
        SCOPED_TRACE(std::string(r.name) + " on " + text + ", bound " + std::to_string(depth));
        expectRuleAgrees(r.rule, text, depth);
      }
    }
  }
}

// Inside a token, too: the text around it and the lexeme read in one step.
TEST(TokenShortcuts, MatchTheComposedRulesInsideTokens) {
  for (const NamedRule& r : tokenRules()) {
    // Built once for each rule and reused for all its texts.
    const peg::P<ast::Terminal> token = ws::terminal(r.rule);
    for (const std::string& text : kTexts) {
      for (const std::string& around : {std::string(" # c\n  "), std::string("\t")}) {
        // With "abc" and the first frame this gives " # c\n  abc # after\n": seven characters
        // stand before the word, so an identifier token has index 7 and indexLim 10.
        const std::string t = around + text + " # after\n";
        SCOPED_TRACE(std::string(r.name) + " on " + cutil::literalize(t));
        auto fast = peg::parse(t, token);
        auto slow = peg::parse(t, token, {.shortcuts = false});
        expectSameOutcome(fast, slow);
        // value() may be read only after a match, so the limits are compared when both runs
        // succeeded; a case where just one of them did is left to expectSameOutcome.
        if (fast.ok() && slow.ok()) {
          EXPECT_EQ(fast.value().indexLim(), slow.value().indexLim());
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvalin::lextest
