// What the tree summaries of the case tables do not show: the whitespace and
// offsets of the test-code token, the range of a syslog statement, and the
// completion labels that stand alone at their failure offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parsing/grammar/Parser.h"
#include "core/parsing/grammar/StatementRules.h"

namespace orvalin {
namespace {

TEST(StatementTokens, TestCodeTokenKeepsLeadingCommentLinesOutOfTheCode) {
  const std::string text = "test_code {{{\n  # setup\n  run(1);\n  # kept\n  }}}";
  auto r = parser::runRule(text, parser::statementRules().testCode.apply);
  ASSERT_TRUE(r.result.ok()) << r.result.failure().msg();
  const ast::Terminal& code = r.result.value()->code;
  EXPECT_EQ(r.result.value()->openBlock.postWs(), "\n");
  EXPECT_EQ(code.preWs(), "  # setup\n  ");
  EXPECT_EQ(code.lexeme(), "run(1);\n  # kept\n  ");
  EXPECT_EQ(code.postWs(), "");
  EXPECT_EQ(code.index(), static_cast<int32_t>(text.find("run")));
  // The code ends where the closing braces begin.
  EXPECT_EQ(code.indexLim(), static_cast<int32_t>(text.find("}}}")));
}

TEST(StatementTokens, SyslogRangeRunsFromKeywordToLastFragment) {
  const std::string text = "  syslog info \"a\" + x ~ m/s # tail\n";
  auto r = parser::runRule(text, parser::statementRules().syslog.apply);
  ASSERT_TRUE(r.result.ok()) << r.result.failure().msg();
  EXPECT_EQ(r.result.value()->index(), 2);
  EXPECT_EQ(r.result.value()->indexLim(), static_cast<int32_t>(text.find(" # tail")));
}

// Labels hide the items of the tokens inside them.
TEST(StatementTokens, CompletionLabelIsTheOnlyItemAtItsOffset) {
  struct LabelCase {
    std::string text;
    std::string label;
  };
  const std::vector<LabelCase> cases = {
      {"mission m { behavior {", "<:behaviorId"},
      {"mission m { insert \"a\" }", "<:filename4insert"},
      {"mission m { behavior Helm:TrackLine { run in parallel set = 1 m } }",
       "<:settingIdentifier:Helm:TrackLine"},
      {"mission m { behavior Pilot:Loiter { run in parallel outputArg = x } }", "<:outputArgIdentifier"},
      {"mission m { behavior Pilot:Loiter { run in parallel outputArg n = 5 } }",
       "<:outputArgRhs:Pilot:Loiter"},
      {"mission m { insert lib/a.orvalin { redefineArg 3 } }", "<:lhsInInsert:lib/a.orvalin"},
  };
  for (const auto& c : cases) {
    auto r = parser::parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    const peg::TracedFailure t = r.failure().trace();
    EXPECT_EQ(t.terminals, std::vector<std::string>{c.label}) << c.text;
    EXPECT_EQ(t.failure.label(), c.label) << c.text;
  }
}

// The label names the behavior of its own statement, also after others.
TEST(StatementTokens, SettingLabelNamesTheEnclosingBehavior) {
  auto r = parser::parse(
      "mission m {\n"
      "  behavior Helm:TrackLine { run in parallel set speed = 1 m/s }\n"
      "  insert lib/a.orvalin { redefineArg x = 1 m }\n"
      "  behavior Pilot:Ascend { run in parallel set\n"
      "}\n");
  ASSERT_FALSE(r.ok());
  // "}" starts its line: the identifier's own items at that offset stay
  // beside the label, which was attempted last.
  const peg::TracedFailure t = r.failure().trace();
  ASSERT_FALSE(t.terminals.empty());
  EXPECT_EQ(t.terminals.front(), "<:settingIdentifier:Pilot:Ascend");
  EXPECT_EQ(t.failure.label(), "<:settingIdentifier:Pilot:Ascend");
}

}  // namespace
}  // namespace orvalin
