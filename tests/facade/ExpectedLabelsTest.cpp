// From the engine's labels to the expected list of a syntax failure.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/session/Missions.h"

namespace syntax = orvalin::core::syntax;
using orvalin::core::Position;
using orvalin::core::SyntaxFailure;

namespace {

// Each case pairs one label as the engine writes it with the text a user gets to read, or nullopt
// when the label is dropped from the expected list. Quoted labels lose their outer quotes and have
// escapes undone, so the four characters "\"" come out as a single quote character, while the
// single-character labels that make up a name all turn into [identifier].
TEST(TranslateLabel, MapsEveryLabelKind) {
  struct Case {
    std::string label;
    std::optional<std::string> result;
  };
  const std::vector<Case> cases = {
      {"filter", std::nullopt},
      {R"("#")", std::nullopt},
      {R"("\n")", std::nullopt},
      {R"([ \t])", std::nullopt},
      {R"([ \t\n])", std::nullopt},
      {R"("\"")", "\""},
      {R"("\"\"\"")", "\"\"\""},
      {R"("_")", "[identifier]"},
      {"[a-z]", "[identifier]"},
      {"[A-Z]", "[identifier]"},
      {R"("mission")", "mission"},
      {R"("=")", "="},
      {R"("")", ""},             // the shortest quoted label
      {R"("a"b")", "a\"b"},      // inner quotes stay
      {"\"a\nb\"", "\"a\nb\""},  // a line break inside: not a quoted literal
      {"\"a\xE2\x80\xA8"
       "b\"",
       "\"a\xE2\x80\xA8"
       "b\""},       // nor a line separator
      {"\"", "\""},  // a lone quote is too short
      {"<:unit", "<:unit"},
      {"<:behaviorId", "<:behaviorId"},
      {"[0-9]", "[0-9]"},
      {"[ \\t]x", "[ \\t]x"},  // exact matches are exact
      {"Filter", "Filter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The optional keeps two outcomes apart: the label "" gives an empty string, which is still an
    // item, while a dropped label gives nullopt.
    EXPECT_EQ(syntax::translateLabel(c.label), c.result);
  }
}

// The labels come in with the latest attempt first and the list goes out with the earliest first.
// In the repeat case a, b, a is read from its end, and the second a is skipped, which leaves a, b.
// Duplicates are found after translation, which is why mission with and without quotes is listed
// once, and why [A-Z] and "_" vanish behind the [identifier] that [a-z] gave first.
TEST(ExpectedList, AttemptOrderEachOnceAndIdentifierCharactersCollapse) {
  struct Case {
    const char* name;
    std::vector<std::string> labelsMostRecentFirst;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"reversedToAttemptOrder", {R"("}")", "<:unit", R"("=")"}, {"=", "<:unit", "}"}},
      {"repeatKeepsFirstAttempt", {R"("a")", R"("b")", R"("a")"}, {"a", "b"}},
      {"identifierCharactersCollapseWhereFirstTried",
       {R"("_")", "[A-Z]", R"("(")", "[a-z]"},
       {
           "[identifier]",
           "(",
       }},
      {"onlyDroppedLabels", {R"("\n")", "[ \\t]", "[ \\t\\n]", "filter", R"("#")"}, {}},
      {"quotedAndBareSameTextListedOnce", {"mission", R"("mission")"}, {"mission"}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(syntax::translateForExpected(syntax::toSeq(c.labelsMostRecentFirst)), c.expected);
  }
}

// Both the start index and the limit of ten count UTF-16 units, not bytes. The two-byte é before
// the t is one unit, so index 1 is the t, and each wave takes two units, so five of them fill the
// limit and the y stays out. An index at or past the end gives an empty string.
TEST(FoundAt, AtMostTenCharactersCountedInUtf16) {
  struct Case {
    std::string text;
    int32_t index;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"0123456789abc", 0, "0123456789"},
      {"0123456789abc", 10, "abc"},
      {"0123456789abc", 13, ""},
      {"0123456789abc", 99, ""},
      {"ab\ncd", 1, "b\ncd"},
      // Five waves are ten UTF-16 units.
      {"x\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8Ay", 1,
       "\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A\xF0\x9F\x8C\x8A"},
      {"\xC3\xA9t\xC3\xA9", 1, "t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(syntax::foundAt(orvalin::core::SourceText(c.text), c.index), c.found);
  }
}

TEST(DissectFailure, BuildsSyntaxRecord) {
  auto source = orvalin::dsl::makeSource("mission m {\n  x = }", "m.orvalin");
  SyntaxFailure failure{18, "Expected \"(\":2:7, found \"}\"", {R"("(")", "[0-9]", R"("\n")", "[a-z]"}};
  auto f = syntax::dissectFailure(source, failure, "}");
  EXPECT_EQ(f->errCode, "");
  EXPECT_TRUE(f->isSyntax);
  EXPECT_EQ(f->orvalinSource, source);
  EXPECT_EQ(f->position, Position(2, 7));
  // Read from the last label back: [a-z] becomes [identifier], the line break is dropped, then
  // come [0-9] and the bracket.
  EXPECT_EQ(f->expectedList, (std::vector<std::string>{"[identifier]", "[0-9]", "("}));
  EXPECT_EQ(f->expected, "[identifier] | [0-9] | (");
  EXPECT_EQ(f->found, "}");
  EXPECT_EQ(f->lexeme, "");
  // The message is handed on as it came, so it names just the bracket although the list holds
  // three items.
  EXPECT_EQ(f->msg, failure.msg);
  EXPECT_EQ(f->topLevel, nullptr);
  EXPECT_EQ(f->nested, nullptr);
}

}  // namespace
