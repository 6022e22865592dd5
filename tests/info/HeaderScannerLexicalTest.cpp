// The header scanner's lexical layer: identifiers and numbers that span
// blanks and comments, string literals and descriptions, unit references, and
// the nesting comment rule, with the value and the end offset of each match.
#include <gtest/gtest.h>

#include "core/info/skarvo/HeaderGrammar.h"

namespace orvalin::info {
namespace {

using header::basic;

struct LexCase {
  const char* rule;
  std::string text;
  std::optional<std::string> value;  // none: the rule fails
  int32_t end = 0;                   // the end offset of a match
};
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.rule << " on \"" << c.text << "\""; }

// Looks a rule up by name, so that the case table can hold plain strings. An unknown name is
// recorded as a test failure; digit is returned only because the function needs a value.
peg::P<std::string> ruleNamed(const std::string& name) {
  const auto& b = basic();
  if (name == "digit") return b.digit;
  if (name == "letter") return b.letter;
  if (name == "digits") return b.digits;
  if (name == "identifier") return b.identifier;
  if (name == "literalString") return b.literalString;
  if (name == "description") return b.description;
  if (name == "unitId") return b.unitId;
  if (name == "actualNumber") return b.actualNumber;
  ADD_FAILURE() << "no rule " << name;
  return b.digit;
}

class Lexical : public ::testing::TestWithParam<LexCase> {};

TEST_P(Lexical, ValueAndEnd) {
  const LexCase& c = GetParam();
  auto r = peg::parse(c.text, ruleNamed(c.rule));
  if (!c.value) {
    EXPECT_FALSE(r);
    return;
  }
  // The assertion has to stop the test here, since value() below needs a match. The end offset may
  // lie before the end of the text: a rule need not consume all of it.
  ASSERT_TRUE(r) << r.failure().toString();
  EXPECT_EQ(r.value(), *c.value);
  EXPECT_EQ(r.index(), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, Lexical,
    ::testing::Values(
        LexCase{"digit", "7a", "7", 1}, LexCase{"digit", "", std::nullopt},
        LexCase{"letter", "_", std::nullopt}, LexCase{"letter", "9", std::nullopt},
        LexCase{"letter", "\xc3\xa9", std::nullopt}, LexCase{"identifier", "_", "_", 1},
        LexCase{"identifier", "_a9 ", "_a9", 3}, LexCase{"identifier", "9x", std::nullopt},
        // Words separated by blanks or comments are one identifier.
        LexCase{"identifier", "two words(", "two words", 9},
        LexCase{"identifier", "word /* c */ (", "word", 4},
        LexCase{"identifier", "a/* c */b", "a/* c */b", 9},
        LexCase{"identifier", "a  ", "a  ", 3},  // whitespace to the end stays consumed
        LexCase{"literalString", "\"\"", "", 2}, LexCase{"literalString", "\"  word  \"", "word  ", 10},
        LexCase{"literalString", "\"  \"", "", 4}, LexCase{"literalString", "\"a\\\"b\"", "a\\", 4},
        LexCase{"literalString", "\"a\nb\"", "a\nb", 5}, LexCase{"literalString", "\"open", std::nullopt},
        LexCase{"literalString", "\"// gone \"\nnext\"", "next", 16},
        LexCase{"description", "\"Speed \" // c\n \" over\"", "Speed over", 22},
        LexCase{"description", "'x'", std::nullopt}, LexCase{"unitId", "Units :: meter)", "meter", 14},
        LexCase{"unitId", "units::m", std::nullopt}, LexCase{"unitId", "Units m", std::nullopt},
        LexCase{"actualNumber", "-12.5", "-12.5", 5}, LexCase{"actualNumber", "+.5", "+.5", 3},
        LexCase{"actualNumber", ".25", ".25", 3}, LexCase{"actualNumber", "12.", "12", 2},
        LexCase{"actualNumber", "1e5", "1", 1}, LexCase{"actualNumber", "- 3", "-3", 3},
        LexCase{"actualNumber", "1 2", "1 2", 3}, LexCase{"actualNumber", " 4", "4", 2},
        LexCase{"actualNumber", "12 . 5", "12.5", 6}, LexCase{"actualNumber", "--1", std::nullopt},
        LexCase{"actualNumber", "-", std::nullopt}));

struct WsCase {
  std::string text;
  bool ok;
  int32_t end;  // where the whitespace ends, or where it fails
};
void PrintTo(const WsCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class Whitespace : public ::testing::TestWithParam<WsCase> {};

TEST_P(Whitespace, SkipsBlanksAndNestedComments) {
  const WsCase& c = GetParam();
  auto r = peg::parse(c.text, header::whitespace());
  ASSERT_EQ(r.ok(), c.ok);
  // The index is checked for failures too: an unclosed comment fails at the end of the text, not
  // where the comment opened.
  EXPECT_EQ(r.index(), c.end);
  if (!c.ok) {
    // A missing comment end is the one way these cases fail. Text without blanks or comments
    // matches as empty, as "/ x" does with end 0.
    EXPECT_EQ(r.failure().trace().failure.label(), "\"*/\"");
  }
}

INSTANTIATE_TEST_SUITE_P(HeaderScanner, Whitespace,
                         ::testing::Values(WsCase{" \t\r\nx", true, 4},
                                           WsCase{"/* a /* b */ c */x", true, 17},
                                           WsCase{"/* a /* b */ x", false, 14}, WsCase{"/ x", true, 0},
                                           WsCase{"// to the end", true, 13}, WsCase{"// a\rb\nx", true, 7},
                                           WsCase{"/* // */x", true, 8}, WsCase{"/**/ /", true, 5},
                                           WsCase{"/* * / **/x", true, 10}));

}  // namespace
}  // namespace orvalin::info
