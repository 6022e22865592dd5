// What the behavior and insert statements and the setting names write into
// the parse-wide accumulators: behaviors and inserts only for statements that
// parsed whole, colon prefixes of setting names at once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/parsing/grammar/Parser.h"

namespace orvalin {
namespace {

using Strings = std::set<std::string>;

parser::RuleRun<std::vector<ast::Ptr<ast::MATypeChoice>>> runList(std::string_view text) {
  return parser::runRule(text, parser::grammar().statementList);
}

TEST(StatementAccumulators, BehaviorIsRecordedOnlyWhenItsStatementParsedWhole) {
  auto r = runList(
      "behavior Helm:TrackLine { run in parallel }\n"
      "behavior Pilot:Loiter { run in parallel set Pilot:radius = 1 m set }\n");
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.acc.invokedBehaviorIds, Strings{"Helm:TrackLine"});
  // The prefix of the failed statement's setting name stays recorded.
  EXPECT_EQ(r.acc.otherPrefixes, Strings{"Pilot"});
}

TEST(StatementAccumulators, SettingPrefixIsRecordedBeforeTheSettingCompletes) {
  // The setting breaks off after its name: the name's prefix is in already.
  auto r = runList("behavior A:B { run in parallel set Ctl:depth 2 m }");
  ASSERT_FALSE(r.result.ok());
  EXPECT_EQ(r.acc.otherPrefixes, Strings{"Ctl"});
  EXPECT_TRUE(r.acc.invokedBehaviorIds.empty());
}

TEST(StatementAccumulators, InsertIsRecordedOnlyWhenItsStatementParsedWhole) {
  auto r = runList("insert first\ninsert second { redefineArg x = 1 m }\ninsert third { x }");
  ASSERT_FALSE(r.result.ok());
  ASSERT_EQ(r.acc.insertTypes.size(), 2u);
  // Newest first.
  EXPECT_EQ(r.acc.insertTypes[0]->gfile.lexeme(), "second");
  EXPECT_EQ(r.acc.insertTypes[1]->gfile.lexeme(), "first");
}

TEST(StatementAccumulators, ParseRootListsInsertsInSourceOrderAndBehaviorsOnce) {
  auto r = parser::parse(
      "mission m {\n"
      "  insert a.orvalin\n"
      "  behavior Helm:TrackLine { run in parallel set Helm:speed = 1 m/s }\n"
      "  aggregate inner {\n"
      "    run in sequence\n"
      "    insert sub/b.orvalin id = \"b\"\n"
      "    behavior Helm:TrackLine { run in parallel outputArg Nav:x = Helm:y }\n"
      "  }\n"
      "  syslog \"done \" + Pilot:laps ~ count\n"
      "}\n");
  ASSERT_TRUE(r.ok()) << r.failure().msg();
  const auto& root = *r.value();
  ASSERT_EQ(root.insertTypes.size(), 2u);
  EXPECT_EQ(root.insertTypes[0]->gfile.lexeme(), "a.orvalin");
  EXPECT_EQ(root.insertTypes[1]->gfile.lexeme(), "sub/b.orvalin");
  EXPECT_EQ(root.invokedBehaviorIds, Strings{"Helm:TrackLine"});
  // Setting names (Helm), outputArg sides (Nav, Helm) and syslog fragments (Pilot).
  EXPECT_EQ(root.otherPrefixes, (Strings{"Helm", "Nav", "Pilot"}));
  EXPECT_EQ(root.usedUnitNames, (Strings{"count", "m/s"}));
}

TEST(StatementAccumulators, ParseAfterAFailedOneListsOnlyItsOwnStatements) {
  ASSERT_FALSE(parser::parse("mission m { insert x behavior A:B { run in parallel } syslog }").ok());
  auto r = parser::parse("mission m { insert y }");
  ASSERT_TRUE(r.ok()) << r.failure().msg();
  ASSERT_EQ(r.value()->insertTypes.size(), 1u);
  EXPECT_EQ(r.value()->insertTypes[0]->gfile.lexeme(), "y");
  EXPECT_TRUE(r.value()->invokedBehaviorIds.empty());
}

}  // namespace
}  // namespace orvalin
