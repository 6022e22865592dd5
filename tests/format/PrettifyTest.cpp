// The formatter's building blocks: keyword spelling, comment placement, block
// indentation, block joining, descriptions and the setting simplification.
#include <gtest/gtest.h>

#include "core/dsl/OrvalinSource.h"
#include "core/format/Prettify.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin::format {
namespace {

ast::Terminal token(std::string lexeme) {
  ast::Terminal t;
  t = ast::Terminal("", 0, std::move(lexeme), "");
  return t;
}

TEST(Prettify, KeywordSpelling) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"readdata", "readData"},   {"READDATA", "readData"}, {"readData", "readData"},
      {"OUTPUTARG", "outputArg"}, {"isnan", "isNaN"},       {"customURI", "customUri"},
      {"Mission", "mission"},     {"AND", "and"},           {"priorityhere", "priorityHere"},
  };
  for (const auto& c : cases) {
    ast::Terminal t = token(c.in);
    EXPECT_EQ(Kw{t}.pretty(), c.out) << c.in;
  }
}

TEST(Prettify, CommentPlacement) {
  struct Case {
    const char* ws;
    bool closing;
    const char* out;
  } cases[] = {
      // a line break, one comment indented by two, and the token's indentation
      {"\n  # note\n  ", false, "\n# note\n"},
      // two comments with an empty line between them, before a closing brace
      {"\n  # a\n\n  # b\n", true, "\n  # a\n\n  # b\n"},
      {"# only\n", false, "# only\n"},
      {"  # no line break after", true, "  # no line break after\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Prettify::doComments(c.ws, c.closing), c.out) << c.ws;
}

TEST(Prettify, IndentationAndJoining) {
  EXPECT_EQ(Prettify::I("  a\nb  ", true, "  "), "a\n  b");
  EXPECT_EQ(Prettify::I("a\n\nb", true, "  "), "a\n  \n  b");
  EXPECT_EQ(Prettify::doubleNewLine({}), "");
  EXPECT_EQ(Prettify::doubleNewLine({"first  \n", "\n\n  second\n\n", "third"}), "first\n\nsecond\n\nthird");
  EXPECT_EQ(Prettify::doubleNewLine({"  kept leading"}), "  kept leading");
}

TEST(Prettify, Descriptions) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"'''one line'''", "'''\none line\n'''"},
      {"'''\n    first\n      second\n  '''", "'''\nfirst\n  second\n'''"},
      {"\"\"\"\n\n  double\n\n  quoted\n\n\"\"\"", "'''\ndouble\n\nquoted\n'''"},
      // no text at all: the delimiters around one empty line
      {"''''''", "'''\n\n'''"},
      {"'''\n   \n'''", "'''\n\n'''"},
      // three single quotes inside: the double quotes stay
      {"\"\"\"it's '''quoted'''\"\"\"", "\"\"\"\nit's '''quoted'''\n\"\"\""},
      // a tab is not indentation: the tab line's run is empty, nothing is removed
      {"'''\n\t tab\n  two\n'''", "'''\n\t tab\n  two\n'''"},
      // bytes that would decode to a blank if read loosely are text (found by fuzzing)
      {"'''\xC0 \xC0x\n \xC0\xA0"
       "y'''",
       "'''\n\xC0 \xC0x\n \xC0\xA0y\n'''"},
      {"'''\n\xE0\x80\xA0"
       "a\n  b\n'''",
       "'''\n\xE0\x80\xA0"
       "a\n  b\n'''"},
      // a no-break space is one
      {"'''\n\xC2\xA0"
       "a\n\xC2\xA0 b\n'''",
       "'''\na\n b\n'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(Prettify::doDescription(std::string_view(c.in)), c.out) << c.in;
}

TEST(Prettify, BehaviorSettingSimplification) {
  auto idOf = [](const std::string& text) {
    // Parse a setting name through a whole mission, so the identifier is the
    // grammar's own.
    std::string src =
        "mission m {\n  behavior Mod:Beh {\n    run in sequence\n    set " + text + " = 1 m\n  }\n}\n";
    auto r = parser::parse(src);
    EXPECT_TRUE(r.ok()) << src;
    return r;
  };
  dsl::OrvalinSource source("", "x");
  struct Case {
    const char* behavior;
    const char* written;
    bool simplify;
    const char* out;
  } cases[] = {
      {"Mod:Beh", "Beh.speed", true, "speed"},      {"Mod:Beh", "Mod:Beh.speed", true, "speed"},
      {"Mod:Beh", "speed", true, "speed"},          {"Mod:Beh", "Other.speed", true, "Other.speed"},
      {"Mod:Beh", "eh.speed", true, "speed"},       {"Beh", "Mod:Beh.speed", true, "Mod:Beh.speed"},
      {"Mod:Beh", "Beh.speed", false, "Beh.speed"},
  };
  for (const auto& c : cases) {
    auto r = idOf(c.written);
    if (!r.ok()) continue;
    auto& mission = static_cast<const ast::MissionType&>(*r.value()->missionElem);
    auto* b = ast::as<ast::MATypeChoiceBehavior>(&*mission.choices.front());
    auto* set = ast::as<ast::SettingTypeChoice1>(&*b->behavior->block->settings.front());
    Prettify p(source, c.simplify);
    EXPECT_EQ(p.adjustBehaviorSetting(c.written, c.behavior, *set->id), c.out)
        << c.behavior << " " << c.written;
  }
}

}  // namespace
}  // namespace orvalin::format
