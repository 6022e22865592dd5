// The sample missions of testdata/missions: the shared corpus of the later
// compile, format, documentation and language-server tests. Every one parses,
// and together they use every statement and every clause.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GrammarTestUtil.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin {
namespace {

using grammartest::sourcesBelow;

// Kind names of every record in a tree, with "Some" markers kept out.
void collectKinds(const pprint::Tree& t, std::set<std::string>& kinds) {
  // Only a record's head is a kind name. Any other node adds nothing itself, and the set folds
  // repeats, so a kind counts once however often it occurs.
  if (t.type == pprint::Tree::Type::Record) kinds.insert(t.head);
  // The descent runs for every node, not just records, because records also sit inside lists and
  // other wrappers. Making it depend on the test above would lose each statement held in a list.
  for (const auto& c : t.children) collectKinds(c, kinds);
}

TEST(StatementSamples, EveryMissionParses) {
  const auto files = sourcesBelow("testdata/missions");
  // Without this floor an empty result would let the loop below pass having checked nothing.
  ASSERT_GE(files.size(), 4u);
  for (const auto& f : files) {
    auto r = parser::parse(f.text);
    // EXPECT lets the loop go on, so one run names each mission that does not parse. A failure is
    // asked for only when there is one.
    EXPECT_TRUE(r.ok()) << f.path << ": " << (r.ok() ? "" : r.failure().trace().failure.msg());
  }
}

TEST(StatementSamples, CorpusUsesEveryStatementAndClause) {
  // One set gathers the kinds of all missions, so a statement or clause needs to occur in just one
  // of them.
  std::set<std::string> kinds;
  for (const auto& f : sourcesBelow("testdata/missions")) {
    auto r = parser::parse(f.text);
    // ASSERT, since the next line reads the value, which a failed parse does not have.
    ASSERT_TRUE(r.ok()) << f.path;
    collectKinds(r.value()->orvalinTree(), kinds);
  }
  // Each entry must equal a record's head in the tree letter for letter. A record renamed in the
  // grammar's tree has to be renamed here, and a new clause is checked only once it is listed.
  const char* wanted[] = {"MATypeChoiceAssign",
                          "MATypeChoiceTouch",
                          "MATypeChoiceAggregate",
                          "MATypeChoiceBehavior",
                          "MATypeChoiceCall",
                          "MATypeChoiceInsert",
                          "MATypeChoiceReadData",
                          "MATypeChoiceReadDatum",
                          "MATypeChoiceSendData",
                          "MATypeChoiceSysLog",
                          "MATypeChoiceAggregateMacro",
                          "TestCode",
                          "CallPriority",
                          "IntervalChoice",
                          "PeriodChoice",
                          "DescValueClauseType",
                          "EndRunGroupBreak",
                          "EndRunGroupTimeout",
                          "TimeoutBlock",
                          "RepeatGetsChoice",
                          "SendDataDestination",
                          "WithUnits",
                          "Service",
                          "SyslogFragmentString",
                          "SyslogFragmentIdExpression",
                          "CustomUriExpression",
                          "InsertBlock",
                          "InsertStatement",
                          "ArrayExplicitExpression",
                          "ArrayRangesExpression",
                          "SettingTypeChoice1set",
                          "SettingTypeChoice1outputArg",
                          "SettingTypeChoice2",
                          "IdStrIdExpression",
                          "IdStrString",
                          "RunInParallel",
                          "RunInProgression",
                          "RunInSequence",
                          "RunInWhen",
                          "RunInWhile",
                          "ColonPrefixed",
                          "ArrayAccessType",
                          "IdGetsString"};
  // The loop goes on after a miss, so a single run lists all the kinds the samples lack.
  for (const char* k : wanted) EXPECT_TRUE(kinds.count(k)) << k << " is used by no sample";
}

}  // namespace
}  // namespace orvalin
