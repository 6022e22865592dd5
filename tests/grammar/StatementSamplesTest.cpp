// The sample missions of testdata/missions: the shared corpus of the later
// compile, format, documentation and language-server tests. Every one parses,
// and together they use every statement and every clause.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/parsing/Parser.h"

namespace orvalin {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> samples() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ORVALIN_SOURCE_DIR) / "testdata/missions"))
    if (e.is_regular_file() && e.path().extension() == ".orvalin") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Kind names of every record in a tree, with "Some" markers kept out.
void collectKinds(const pprint::Tree& t, std::set<std::string>& kinds) {
  if (t.type == pprint::Tree::Type::Record) kinds.insert(t.head);
  for (const auto& c : t.children) collectKinds(c, kinds);
}

TEST(StatementSamples, EveryMissionParses) {
  const auto files = samples();
  ASSERT_GE(files.size(), 4u);
  for (const auto& f : files) {
    auto r = parser::parse(load(f));
    EXPECT_TRUE(r.ok()) << f << ": " << (r.ok() ? "" : r.failure().trace().failure.msg());
  }
}

TEST(StatementSamples, CorpusUsesEveryStatementAndClause) {
  std::set<std::string> kinds;
  for (const auto& f : samples()) {
    auto r = parser::parse(load(f));
    ASSERT_TRUE(r.ok()) << f;
    collectKinds(r.value()->orvalinTree(), kinds);
  }
  const char* wanted[] = {
      "MATypeChoiceAssign", "MATypeChoiceTouch", "MATypeChoiceAggregate", "MATypeChoiceBehavior",
      "MATypeChoiceCall", "MATypeChoiceInsert", "MATypeChoiceReadData", "MATypeChoiceReadDatum",
      "MATypeChoiceSendData", "MATypeChoiceSysLog", "MATypeChoiceAggregateMacro", "TestCode",
      "CallPriority", "IntervalChoice", "PeriodChoice", "DescValueClauseType", "EndRunGroupBreak",
      "EndRunGroupTimeout", "TimeoutBlock", "RepeatGetsChoice", "SendDataDestination", "WithUnits",
      "Service", "SyslogFragmentString", "SyslogFragmentIdExpression", "CustomUriExpression",
      "InsertBlock", "InsertStatement", "ArrayExplicitExpression", "ArrayRangesExpression",
      "SettingTypeChoice1set", "SettingTypeChoice1outputArg", "SettingTypeChoice2",
      "IdStrIdExpression", "IdStrString", "RunInParallel", "RunInProgression", "RunInSequence",
      "RunInWhen", "RunInWhile", "ColonPrefixed", "ArrayAccessType", "IdGetsString"};
  for (const char* k : wanted) EXPECT_TRUE(kinds.count(k)) << k << " is used by no sample";
}

}  // namespace
}  // namespace orvalin
