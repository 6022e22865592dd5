// A realistic mission using every construct of the mission and expression
// grammars parses into the expected tree, and the tree prints.
#include <gtest/gtest.h>

#include <functional>

#include "GrammarTestUtil.h"
#include "core/pprint/PPrint.h"

namespace orvalin {
namespace {

using grammartest::readFile;

const std::string kDir = std::string(ORVALIN_SOURCE_DIR) + "/testdata/grammar/";

TEST(MissionTree, NorthBoxParsesIntoItsTree) {
  const std::string text = readFile(kDir + "north-box.orvalin");
  ASSERT_FALSE(text.empty());
  auto r = parser::parse(text);
  ASSERT_TRUE(r.ok()) << r.failure().trace().failure.msg();
  const auto& root = *r.value();
  // The golden holds the compact summary, one line; refresh it by writing
  // the summary out (and review the difference).
  std::string golden = readFile(kDir + "north-box.summary.txt");
  while (!golden.empty() && golden.back() == '\n') golden.pop_back();
  EXPECT_EQ(grammartest::summary(root), golden);
  EXPECT_EQ(root.usedUnitNames, (std::set<std::string>{"m", "m/s", "meter", "none", "s", "second"}));
  EXPECT_EQ(root.otherPrefixes, (std::set<std::string>{"lane", "nav", "p", "sensor"}));
  EXPECT_EQ(root.endWs, "");
  const auto* mission = ast::as<ast::MissionType>(root.missionElem.get());
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(mission->id, "NorthBox");
  EXPECT_EQ(mission->index(), static_cast<int32_t>(text.find("mission NorthBox")));
  EXPECT_EQ(mission->indexLim(), static_cast<int32_t>(text.size()) - 1);  // the final "}"
}

TEST(MissionTree, EveryCharacterOfTheSourceIsKept) {
  // Tokens, their whitespace and comments, and endWs together are the text
  // (the north-box text has commas only between array elements).
  const std::string text = readFile(kDir + "north-box.orvalin") + "\n# trailing note\n";
  auto r = parser::parse(text);
  ASSERT_TRUE(r.ok());
  std::string rebuilt;
  std::function<void(const pprint::Tree&)> walk = [&](const pprint::Tree& t) {
    if (t.type == pprint::Tree::Type::Record && t.head == "Terminal") {
      rebuilt += t.children[0].head + t.children[2].head + t.children[3].head;
      return;
    }
    for (const auto& c : t.children) walk(c);
  };
  walk(r.value()->missionElem->orvalinTree());
  rebuilt += r.value()->endWs;
  // Array literals keep no separating commas; everything else is there.
  std::string withoutCommas = text;
  std::erase(withoutCommas, ',');
  EXPECT_EQ(rebuilt, withoutCommas);
}

TEST(MissionTree, TheTreePrints) {
  auto r = parser::parse(readFile(kDir + "north-box.orvalin"));
  ASSERT_TRUE(r.ok());
  pprint::Options all;
  all.maxLines = 0;
  const std::string printed = pprint::pretty(*r.value(), all);
  EXPECT_NE(printed.find("OrvalinTopLevel"), std::string::npos);
  for (const char* kind : {"MissionType",
                           "DefineArgs",
                           "ArrayDeclType",
                           "ArrayRangesExpression",
                           "ArrayExplicitExpression",
                           "CustomUriExpression",
                           "EndRunGroupTimeout",
                           "TimeoutBlock",
                           "RunInSequence",
                           "RepeatGetsChoice",
                           "EndRunGroupBreak",
                           "UnaryOpExpression",
                           "ParenExpression",
                           "RunInWhen",
                           "ElapsedNoArgExpression",
                           "RunInWhile",
                           "MATypeChoiceAggregateMacro",
                           "RunInProgression",
                           "StringLiteralExpression",
                           "NorthBox"})
    EXPECT_NE(printed.find(kind), std::string::npos) << kind;
  EXPECT_EQ(printed.find("\n..."), std::string::npos);
}

}  // namespace
}  // namespace orvalin
