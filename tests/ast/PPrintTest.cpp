// The value pretty-printer and the field-description facility it runs on.
#include <gtest/gtest.h>

#include <map>

#include "AstFixtures.h"
#include "core/pprint/PPrint.h"

namespace orvalin::pprint::test {

// A record described from outside, as other modules describe theirs.
struct Element {
  std::string id;
  std::optional<std::string> description;
  std::vector<int> values;
};
// The order of the names here is the field order everywhere else: id is field 0, description 1 and
// values 2. The printers, equality and hashing all work from this list.
ORVALIN_DESCRIBE(Element, id, description, values)

struct Wrapper {
  Element element;
  std::map<std::string, int> counts;
  std::pair<std::string, bool> tag;
  // The same description written inside the record; its fields cover a nested record, a map and a
  // pair.
  ORVALIN_FIELDS(Wrapper, element, counts, tag)
};

// Turns colour off and fixes the width at 100, so that results can be compared as plain text. A
// maxLines of 0 lifts the line limit.
std::string plain(const auto& v, int32_t maxLines = 500) {
  return pretty(v, Options{.width = 100, .indent = 2, .maxLines = maxLines, .color = false});
}

// Splits at each newline and keeps what follows the last one, so text without a newline gives one
// line, "a\n" gives "a" and an empty line, and empty text gives one empty line.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    const size_t nl = s.find('\n', pos);
    out.push_back(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) return out;
    pos = nl + 1;
  }
}

// This compact form leaves strings unquoted, unlike the pretty-printer. An absent description and
// a shorter list must each break equality.
TEST(Describe, TextFormEqualityAndHash) {
  const Element a{"x", "y", {1, 2}};
  EXPECT_EQ(textOf(a), "Element(x,Some(y),List(1,2))");
  EXPECT_EQ(textOf(Wrapper{a, {{"k", 1}}, {"t", true}}),
            "Wrapper(Element(x,Some(y),List(1,2)),Map(k -> 1),(t,true))");
  EXPECT_TRUE(valueEquals(a, Element{"x", "y", {1, 2}}));
  EXPECT_FALSE(valueEquals(a, Element{"x", std::nullopt, {1, 2}}));
  EXPECT_FALSE(valueEquals(a, Element{"x", "y", {1}}));
  EXPECT_EQ(valueHash(a), valueHash(Element{"x", "y", {1, 2}}));
  EXPECT_EQ(fieldNames<Element>(), (std::vector<std::string_view>{"id", "description", "values"}));
  EXPECT_EQ(toText(fieldTree(a, 1)), "Some(y)");
  // There are three fields, so 3 is the first index out of range.
  EXPECT_THROW(fieldTree(a, 3), std::out_of_range);
}

// Strings are quoted and escaped here. A control character without a short escape becomes four hex
// digits, as \x01 does, while quotes, backslashes, newlines and tabs get their usual two-character
// forms.
TEST(PPrint, ShortValuesStayOnOneLine) {
  struct Case {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"record", plain(Element{"x", std::nullopt, {}}),
       R"(Element(id = "x", description = None, values = List()))"},
      {"map", plain(std::map<std::string, int>{{"a", 1}, {"b", 2}}), R"(Map("a" -> 1, "b" -> 2))"},
      {"tuple", plain(std::pair<std::string, bool>{"t", false}), R"(("t", false))"},
      {"optional record", plain(std::optional<Element>(Element{"x", "d", {1}})),
       R"(Some(Element(id = "x", description = Some("d"), values = List(1))))"},
      {"escapes", plain(std::string("a\"b\\\n\t\x01")), R"("a\"b\\\n\t\u0001")"},
      {"DEL and non-ASCII as they are", plain(std::string("\x7f\xc3\xa9")), "\"\x7f\xc3\xa9\""},
      {"token", plain(ast::Terminal("", 5, "abc", "\n")),
       R"(Terminal(preWs = "", index = 5, lexeme = "abc", postWs = "\n"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Breaking is decided for each value on its own. The 70 and 40 character strings push the outer
// record and the element past 100 columns, but the list, the empty map and the pair fit and stay
// on one line.
TEST(PPrint, LongValuesBreakOneFieldPerLine) {
  const Wrapper w{{std::string(70, 'i'), std::string(40, 'd'), {1, 2, 3}}, {}, {"t", true}};
  EXPECT_EQ(plain(w),
            "Wrapper(\n"
            "  element = Element(\n"
            "    id = \"" +
                std::string(70, 'i') +
                "\",\n"
                "    description = Some(\"" +
                std::string(40, 'd') +
                "\"),\n"
                "    values = List(1, 2, 3)\n"
                "  ),\n"
                "  counts = Map(),\n"
                "  tag = (\"t\", true)\n"
                ")");
}

TEST(PPrint, WidthIsExactlyOneHundredColumns) {
  // List("...") is 8 columns plus the text.
  EXPECT_EQ(lines(plain(std::vector<std::string>{std::string(92, 'a')})).size(), 1u);
  // One character more makes 101 columns, so the list breaks into its opening line, the element
  // and the closing parenthesis.
  EXPECT_EQ(lines(plain(std::vector<std::string>{std::string(93, 'a')})).size(), 3u);
  // Columns count UTF-16 units, not bytes: 92 two-byte characters are 92 columns.
  std::string accents;
  // Each accented character takes two bytes, so a width counted in bytes would be 184 and would
  // break the line.
  for (int i = 0; i < 92; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(lines(plain(std::vector<std::string>{accents})).size(), 1u);
}

// 600 elements need 602 lines with the opening and closing ones. The cut output keeps the first
// 499 and uses the 500th for the dots, so the limit includes the marker.
TEST(PPrint, LineLimit) {
  const std::vector<std::string> many(600, std::string(60, 'x'));
  const auto cut = lines(plain(many));
  ASSERT_EQ(cut.size(), 500u);
  EXPECT_EQ(cut.front(), "List(");
  EXPECT_EQ(cut[498], "  \"" + std::string(60, 'x') + "\",");
  EXPECT_EQ(cut.back(), "...");
  const auto all = lines(plain(many, 0));
  ASSERT_EQ(all.size(), 602u);
  EXPECT_EQ(all.back(), ")");
  // Exactly at the limit nothing is cut.
  const auto exact = lines(plain(std::vector<std::string>(498, std::string(60, 'x'))));
  ASSERT_EQ(exact.size(), 500u);
  EXPECT_EQ(exact.back(), ")");
}

TEST(PPrint, Colours) {
  // Called without options, the printer colours its output: 33 starts yellow for type names and
  // None, 32 starts green for literals, and 39 returns to the default colour. Field names stay
  // plain.
  EXPECT_EQ(pretty(Element{"x", std::nullopt, {7}}),
            "\x1b[33mElement\x1b[39m(id = \x1b[32m\"x\"\x1b[39m, description = \x1b[33mNone\x1b[39m, "
            "values = \x1b[33mList\x1b[39m(\x1b[32m7\x1b[39m))");
  // Colours do not count toward the width.
  const auto w = pretty(std::vector<std::string>{std::string(92, 'a')});
  EXPECT_EQ(w.find('\n'), std::string::npos);
}

TEST(PPrint, SyntaxTreeByDynamicKind) {
  using ast::testing::tok;
  // The handle's static type is the base class, so the name and fields printed must come from the
  // record's kind.
  const ast::Ptr<ast::Expression> e = ast::make<ast::StringLiteralExpression>(tok(3, "\"s\""));
  // Printed through the base pointer, as its own kind; unitInfo is no field.
  EXPECT_EQ(
      plain(e),
      R"(StringLiteralExpression(value = Terminal(preWs = "", index = 3, lexeme = "\"s\"", postWs = "")))");
}

}  // namespace orvalin::pprint::test
