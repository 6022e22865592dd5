// Nothing of a source is lost in its tree: every character, and so every
// comment, lies in exactly one token of the tree, in source order. The
// separators the records leave out of equality (array commas) still hold
// the comments written after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GrammarTestUtil.h"
#include "core/parsing/ast/AstReread.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin {
namespace {

using grammartest::SourceFile;

// The comments of the tree's trivia, in source order.
std::vector<std::string> treeComments(const ast::OrvalinTopLevel& root) {
  std::vector<const ast::Terminal*> tokens;
  ast::forEachToken(*root.missionElem, [&](const ast::Terminal& t) { tokens.push_back(&t); });
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const ast::Terminal* a, const ast::Terminal* b) { return a->index() < b->index(); });
  std::vector<std::string> out;
  auto scan = [&](std::string_view trivia) {
    for (size_t at = trivia.find('#'); at != std::string_view::npos; at = trivia.find('#', at)) {
      const size_t end = std::min(trivia.find('\n', at), trivia.size());
      out.emplace_back(trivia.substr(at, end - at));
      at = end;
    }
  };
  for (const ast::Terminal* t : tokens) {
    scan(t->preWs());
    scan(t->postWs());
  }
  scan(root.endWs);
  return out;
}

TEST(TreeComments, CorpusSourcesAreHeldWholeByTheirTokens) {
  std::vector<SourceFile> files = grammartest::sourcesBelow("testdata");
  for (SourceFile& f : grammartest::sourcesBelow("fuzz/seeds/orvalin")) files.push_back(std::move(f));
  int parsed = 0;
  for (const SourceFile& f : files) {
    const parser::ParseResult r = parser::parse(f.text);
    if (!r.ok()) continue;  // broken samples of the scanner tests
    ++parsed;
    EXPECT_EQ(ast::rereadFault(*r.value(), f.text), std::nullopt) << f.path;
  }
  EXPECT_GT(parsed, 0);
}

TEST(TreeComments, CommentAfterASeparatorIsInTheTree) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> comments;
  };
  const std::vector<Case> cases = {
      {"explicit array",
       "mission M {\n  arguments {\n    a [1 .. 2] = [1 count, # note\n      2 count]\n  }\n}\n",
       {"# note"}},
      {"ranged array and its trailing comma",
       "mission M {\n  arguments {\n    g [1 .. 4] = {1..2: 0.5 none, # first\n"
       "      3..4: [true, # inner\n false],}\n  }\n}\n",
       {"# first", "# inner"}},
      {"sendData arguments",
       "mission M {\n  sendData service = direct (a, # one\n    b ~ m)\n}\n",
       {"# one"}},
  };
  for (const Case& c : cases) {
    const parser::ParseResult r = parser::parse(c.source);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.failure().msg();
    EXPECT_EQ(ast::rereadFault(*r.value(), c.source), std::nullopt) << c.name;
    EXPECT_EQ(treeComments(*r.value()), c.comments) << c.name;
  }
}

// The separators carry text only: two sources that differ in the comment
// after a comma (of the same length) give equal trees, text forms and hashes.
TEST(TreeComments, SeparatorsStayOutOfEqualityAndTextForm) {
  const auto a = parser::parse("mission M {\n  arguments {\n    x [1 .. 2] = [1 m, # a\n 2 m]\n  }\n}\n");
  const auto b = parser::parse("mission M {\n  arguments {\n    x [1 .. 2] = [1 m, # b\n 2 m]\n  }\n}\n");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(*a.value() == *b.value());
  EXPECT_EQ(a.value()->toString(), b.value()->toString());
  EXPECT_EQ(a.value()->hash(), b.value()->hash());
}

}  // namespace
}  // namespace orvalin
