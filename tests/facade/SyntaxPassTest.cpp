// The facade's syntax pass over the real grammar: which parse reports a
// failure, and what each field of the record then holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/dsl/Symbols.h"
#include "core/parsing/ast/Ast.h"

using orvalin::core::CompileResultPtr;
using orvalin::core::OrvalinCore;
using orvalin::core::Position;
using orvalin::dsl::makeSource;

namespace {

class SyntaxPassTest : public ::testing::Test {
 protected:
  CompileResultPtr compile(const std::string& text, bool syntaxOnly) {
    return core_.compile(makeSource(text, "t"), syntaxOnly);
  }
  OrvalinCore core_{std::make_shared<orvalin::core::BaseResourcesDir>("/nonexistent")};
};

TEST_F(SyntaxPassTest, FailureFields) {
  struct Case {
    const char* name;
    std::string text;
    Position position;
    std::string found;
    std::string msg;
  };
  const std::vector<Case> cases = {
      // Offset 0 of an empty text: no second parse.
      {"empty", "", {0, 0}, "", "Position 1:1, found \"\""},
      // The last character: the first failure stands.
      {"lastCharacter", "mission Last }", {1, 14}, "}", "Position 1:14, found \"}\""},
      // The end of the text: the first failure stands; its position is that
      // of the last character.
      {"atEnd", "mission End {", {1, 13}, "", "Position 1:14, found \"\""},
      // The cut text "mission Done {\n}\n" parses, so the first failure stands.
      {"cutTextParses", "mission Done {\n}\nxyz", {3, 1}, "xyz", "Position 3:1, found \"xyz\""},
      // In the middle: the parse of the cut text reports, found is the first's.
      {"middle", "hello world", {1, 1}, "hello worl", "Position 1:1, found \"\""},
      {"foundAtMostTen", "mission 0123456789abcdef {}", {1, 9}, "0123456789", "Position 1:9, found \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool syntaxOnly : {true, false}) {
      CompileResultPtr r = compile(c.text, syntaxOnly);
      const auto* f = r->asFailure();
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(f->isSyntax);
      EXPECT_EQ(f->errCode, "");
      EXPECT_EQ(f->position, c.position);
      EXPECT_EQ(f->found, c.found);
      EXPECT_EQ(f->msg, c.msg);
      EXPECT_EQ(f->lexeme, "");
      EXPECT_EQ(f->topLevel, nullptr);
      EXPECT_EQ(f->nested, nullptr);
      // The expected text is the list joined.
      std::string joined;
      for (const auto& e : f->expectedList) joined += (joined.empty() ? "" : " | ") + e;
      EXPECT_EQ(f->expected, joined);
    }
  }
}

TEST_F(SyntaxPassTest, EmptyTextExpectsTheTopElements) {
  CompileResultPtr r = compile("", true);
  const auto* f = r->asFailure();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->expectedList, (std::vector<std::string>{"mission", "aggregate"}));
}

TEST_F(SyntaxPassTest, TextIsParsedExactlyAsGiven) {
  // The facade does not trim: leading blank lines count.
  CompileResultPtr r = compile("\n\nmission }", true);
  const auto* f = r->asFailure();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->position, Position(3, 9));
}

TEST_F(SyntaxPassTest, SuccessKinds) {
  const std::string text = "mission Fine {\n}\n";
  CompileResultPtr syntaxOnly = compile(text, true);
  ASSERT_NE(syntaxOnly->asParseSuccess(), nullptr);
  ASSERT_NE(syntaxOnly->asParseSuccess()->topLevel, nullptr);
  EXPECT_EQ(*syntaxOnly, *compile(text, true));  // equal trees, equal results

  // A full compile goes on to the semantic check, which an empty mission passes.
  CompileResultPtr full = compile(text, false);
  const auto* s = full->asCompileSuccess();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->topLevel, nullptr);
  EXPECT_TRUE(*s->topLevel == *syntaxOnly->asParseSuccess()->topLevel);
  ASSERT_NE(s->info, nullptr);
  EXPECT_EQ(s->info->id, "Fine");
}

TEST_F(SyntaxPassTest, ReentrantCompileIsFull) {
  CompileResultPtr r = core_.compileReentrant(makeSource("mission Fine {\n}", "inner"));
  EXPECT_NE(r->asCompileSuccess(), nullptr);
}

}  // namespace
