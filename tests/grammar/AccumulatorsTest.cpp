// The parse-wide accumulators: what the writers record, that nothing is
// withdrawn on backtracking, and that every parse starts from empty sets.
#include <gtest/gtest.h>

#include "GrammarTestUtil.h"

namespace orvalin {
namespace {

using Strings = std::set<std::string>;

TEST(Accumulators, UnitsAndPrefixesOfASuccessfulParseGoIntoTheRoot) {
  auto r = parser::parse(
      "mission m {\n"
      "  arguments { a = 5 m  b = 2 M  c = p:x  d = q:y[1]  e = 3 m }\n"
      "  break if (nav:depth > 2 m/s and not p:z)\n"
      "}\n");
  ASSERT_TRUE(r.ok()) << r.failure().msg();
  const auto& root = *r.value();
  // Letter case tells unit names apart; a name used twice is held once.
  EXPECT_EQ(root.usedUnitNames, (Strings{"M", "m", "m/s"}));
  EXPECT_EQ(root.otherPrefixes, (Strings{"nav", "p", "q"}));
  EXPECT_TRUE(root.insertTypes.empty());
  EXPECT_TRUE(root.invokedBehaviorIds.empty());
}

TEST(Accumulators, InsertsInSourceOrderAndBehaviorsOnce) {
  auto r = parser::parse(
      "mission m {\n"
      "  insert lib/Second.orvalin\n"
      "  behavior Pilot:Loiter {\n"
      "    run in parallel\n"
      "    set radius = 25 m\n"
      "  }\n"
      "  aggregate {\n"
      "    run in sequence\n"
      "    insert First id = \"inner\"\n"
      "    behavior Pilot:Loiter id = \"again\" {\n"
      "      run in parallel\n"
      "    }\n"
      "  }\n"
      "}\n");
  ASSERT_TRUE(r.ok()) << r.failure().trace().failure.msg();
  const auto& root = *r.value();
  ASSERT_EQ(root.insertTypes.size(), 2u);
  EXPECT_EQ(root.insertTypes[0]->gfile.lexeme(), "lib/Second.orvalin");
  EXPECT_EQ(root.insertTypes[1]->gfile.lexeme(), "First");
  EXPECT_EQ(root.invokedBehaviorIds, (Strings{"Pilot:Loiter"}));
  EXPECT_EQ(root.usedUnitNames, (Strings{"m"}));
}

TEST(Accumulators, ATextWithoutNamesGivesEmptyCollections) {
  auto r = parser::parse("mission m { arguments { a = true b = x } }");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value()->usedUnitNames.empty());
  EXPECT_TRUE(r.value()->otherPrefixes.empty());
  EXPECT_TRUE(r.value()->insertTypes.empty());
  EXPECT_TRUE(r.value()->invokedBehaviorIds.empty());
}

TEST(Accumulators, EntriesOfAbandonedAlternativesStay) {
  const auto& e = exprParser::rules();
  // The first alternative reads "p:x", then fails; the second reads the same
  // text again. The prefix stays, and is held once.
  static const auto names =
      peg::alt(peg::seq(e.idExpression, peg::lit("!")), peg::seq(e.idExpression, peg::lit("?")));
  auto run = parser::runRule("p:x?", names);
  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.acc.otherPrefixes, (Strings{"p"}));
  // The number's unit was read before the alternative failed (uncommitted,
  // since the failure comes after the number rule returned and the choice
  // clears the commit state per alternative only for what follows).
  static const auto units = peg::alt(peg::seq(peg::drop(e.idExpression), peg::lit("!")),
                                     peg::seq(peg::drop(e.idExpression), peg::lit("?")));
  auto run2 = parser::runRule("p:x[2]?", units);
  ASSERT_TRUE(run2.result.ok());
  EXPECT_EQ(run2.acc.otherPrefixes, (Strings{"p"}));
}

TEST(Accumulators, AUnitReadBeforeAFinalFailureStays) {
  static const auto rule = peg::seq(peg::drop(exprParser::rules().numberExpression), peg::lit("!"));
  auto run = parser::runRule("5 km?", rule);
  EXPECT_FALSE(run.result.ok());
  EXPECT_EQ(run.acc.usedUnitNames, (Strings{"km"}));
}

TEST(Accumulators, APrefixWithoutItsIdentifierIsNotRecorded) {
  auto run = parser::runRule("p: 5", exprParser::rules().idExpression);
  EXPECT_FALSE(run.result.ok());
  EXPECT_TRUE(run.acc.otherPrefixes.empty());
}

TEST(Accumulators, EveryParseStartsFromEmpty) {
  auto first = parser::parse("mission m { arguments { a = 5 km b = p:x } }");
  ASSERT_TRUE(first.ok());
  // A failed parse writes what it read before failing, and its verbose
  // re-run writes again; neither may leak into the next parse's root.
  auto failed = parser::parse("mission m { arguments { a = 5 ft b = q:y c = } }");
  ASSERT_FALSE(failed.ok());
  (void)failed.failure().trace();
  auto last = parser::parse("mission m { arguments { a = 2 s } }");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value()->usedUnitNames, (Strings{"s"}));
  EXPECT_TRUE(last.value()->otherPrefixes.empty());
  // An earlier root keeps its own values.
  EXPECT_EQ(first.value()->usedUnitNames, (Strings{"km"}));
  EXPECT_EQ(first.value()->otherPrefixes, (Strings{"p"}));
}

TEST(Accumulators, AFailureCanBeTracedAfterLaterParses) {
  auto failed = parser::parse("mission m { arguments { a = 5 } }");
  ASSERT_FALSE(failed.ok());
  auto other = parser::parse("mission n { arguments { b = 1 km } }");
  ASSERT_TRUE(other.ok());
  peg::TracedFailure t = failed.failure().trace();
  EXPECT_TRUE(grammartest::has(t.terminals, "<:unit"));
  EXPECT_EQ(other.value()->usedUnitNames, (Strings{"km"}));
}

}  // namespace
}  // namespace orvalin
