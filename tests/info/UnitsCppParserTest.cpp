// The unit-table scanner: declarations of both kinds with names,
// abbreviations, base units (lower-cased) and positions, and the one error
// line with an empty table for a source that does not parse.
#include <gtest/gtest.h>

#include <regex>

#include "InfoTestSupport.h"
#include "core/cutil/Files.h"
#include "core/info/skarvo/units/UnitsCppParser.h"

namespace orvalin::info {
namespace {

using infotest::CaptureOut;
using units::UnitInfo;

// Strips colour codes of the form ESC [ digits m, so that an expected line can be written as plain
// text. A code with two numbers and a semicolon between them would stay in.
std::string plainText(const std::string& s) {
  return std::regex_replace(s, std::regex("\x1b\\[[0-9]+m"), "");
}

// Leaving base as std::nullopt marks a base unit; a derived one gives its base in lower case. The
// column is that of the identifier after "Units::", not of the declaration, and counts from 1.
UnitInfo u(std::string name, std::optional<std::string> base, std::string abbr, int line, int col) {
  return UnitInfo(std::move(name), std::move(base), std::move(abbr), core::Position(line, col));
}

struct UnitsCase {
  const char* what;
  std::string text;
  std::vector<UnitInfo> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UnitsCase.
void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.what; }

class UnitsTable : public ::testing::TestWithParam<UnitsCase> {};

// parseUnits returns an optional, so an empty expected list asks for a source that parsed and
// declares nothing, which differs from the std::nullopt of a failed parse.
TEST_P(UnitsTable, ParsesQuietly) {
  const UnitsCase& c = GetParam();
  CaptureOut out;
  EXPECT_EQ(UnitsCppParser(c.text).parseUnits(), c.expected);
  EXPECT_EQ(out.str(), "");
}

// Columns follow from the text before the identifier: "const BaseUnit Units::" is 22 characters,
// so METER stands at 23, and "const Unit Units::" is 18, so KM stands at 19. The base is the first
// identifier of the third argument in lower case and is not looked up: "K_2 * 3" gives "k_2"
// although no such unit is declared.
INSTANTIATE_TEST_SUITE_P(
    UnitsCppParser, UnitsTable,
    ::testing::Values(UnitsCase{"only the # line", "#include \"units/Units.h\"", {}},
                      UnitsCase{"a lone # takes the next line as its text",
                                "#\nconst BaseUnit Units::A(\"a\", \"a\");\n",
                                {}},
                      UnitsCase{"only the # line and a line break", "#include \"units/Units.h\"\n", {}},
                      UnitsCase{"base and derived units in source order, identifier columns",
                                "/* header */\n\n#include \"Units.h\"\n"
                                "const BaseUnit Units::METER(\"meter\", \"m\");\n"
                                "const Unit Units::KM(\"kilometer\", \"km\", Meter, 1000.0);\n"
                                "const Unit Units::PLAIN(\"plain\", \"\");\n",
                                {u("meter", std::nullopt, "m", 4, 23), u("kilometer", "meter", "km", 5, 19),
                                 u("plain", std::nullopt, "", 6, 19)}},
                      UnitsCase{"third argument of a base unit is ignored",
                                "# u\n\nconst BaseUnit Units::MPS(\"mps\", \"m/s\", METER);",
                                {u("mps", std::nullopt, "m/s", 3, 23)}},
                      UnitsCase{"qualified or longer third argument gives its first identifier",
                                "# x\nconst Unit Units::A(\"a\", \"a\", Units::SECOND);\nconst Unit "
                                "Units::B(\"b\", \"b\", K_2 * 3, 1);",
                                {u("a", "units", "a", 2, 19), u("b", "k_2", "b", 3, 19)}},
                      UnitsCase{"comments and line breaks anywhere; position at the identifier",
                                "# x\nconst // c\n BaseUnit Units /* a /* nested */ one */ ::\n  SPREAD ( "
                                "\"s p\" , \"sp\" ) ;\n// end",
                                {u("s p", std::nullopt, "sp", 4, 3)}},
                      UnitsCase{"no blanks needed between words",
                                "# u\nconstBaseUnitUnits::X(\"x\",\"x\");",
                                {u("x", std::nullopt, "x", 2, 21)}},
                      UnitsCase{"a carriage return inside quotes is kept",
                                "# u\nconst BaseUnit Units::X(\"a\rb\", \"x\");",
                                {u("a\rb", std::nullopt, "x", 2, 23)}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and wants them
      // unique in the suite, so two descriptions must not differ in punctuation alone.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

struct FailCase {
  const char* what;
  std::string text;
  std::string line;  // the one line printed, colours removed
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class UnitsFailure : public ::testing::TestWithParam<FailCase> {};

// The whole output is compared, so a second line would fail the test as well.
TEST_P(UnitsFailure, OneErrorLineAndNoUnits) {
  const FailCase& c = GetParam();
  CaptureOut out;
  EXPECT_EQ(UnitsCppParser(c.text).parseUnits(), std::nullopt);
  EXPECT_EQ(plainText(out.str()), "Error: Could not parse: " + c.line + "\n");
}

// Ends with a line break, so what a case appends starts a line of its own: after "# u\n" + kOk
// that is 3:1.
const std::string kOk = "const BaseUnit Units::A(\"a\", \"a\");\n";

INSTANTIATE_TEST_SUITE_P(
    UnitsCppParser, UnitsFailure,
    ::testing::Values(
        FailCase{"empty text", "", "Parsed.Failure(Position 1:1, found \"\")"},
        FailCase{"starts with a declaration", kOk, "Parsed.Failure(Position 1:1, found \"const Base\")"},
        FailCase{"byte-order mark", "\xEF\xBB\xBF#\n",
                 "Parsed.Failure(Position 1:1, found \"\xEF\xBB\xBF#\\n\")"},
        FailCase{"second # line", "# u\n" + kOk + "#pragma\n",
                 "Parsed.Failure(Position 3:1, found \"#pragma\\n\")"},
        FailCase{"escape inside a string empties the table",
                 "# u\n" + kOk + "const Unit Units::B(\"b\\\"\", \"b\");",
                 "Parsed.Failure(Position 3:1, found \"const Unit\")"},
        FailCase{"nested parentheses in the third argument", "# u\nconst Unit Units::B(\"b\", \"b\", f(1));",
                 "Parsed.Failure(Position 2:1, found \"const Unit\")"},
        FailCase{"missing semicolon", "# u\nconst BaseUnit Units::A(\"a\", \"a\")\n",
                 "Parsed.Failure(Position 2:1, found \"const Base\")"},
        FailCase{"letter case of the literals", "# u\nconst baseunit Units::A(\"a\", \"a\");",
                 "Parsed.Failure(Position 2:1, found \"const base\")"},
        FailCase{"ends inside a block comment", "# u\n" + kOk + "/* open",
                 "Parsed.Failure(Position 3:8, found \"\")"}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(UnitsCppParser, BaseUnitNameWithADotIsReportedAndLeftOut) {
  CaptureOut out;
  const auto units = UnitsCppParser(
                         "# u\nconst BaseUnit Units::A(\"a.b\", \"ab\");\n"
                         "const Unit Units::C(\"c.d\", \"cd\", A);\n" +
                         kOk)
                         .parseUnits();
  EXPECT_EQ(units, (std::vector<UnitInfo>{u("c.d", "a", "cd", 3, 19), u("a", std::nullopt, "a", 4, 23)}));
  EXPECT_EQ(plainText(out.str()),
            "Error: Unit \"a.b\" at 2:23 is a base unit whose name holds \".\"; it is left out\n");
}

TEST(UnitsCppParser, TheTestTreeParses) {
  CaptureOut out;
  const auto units =
      UnitsCppParser(cutil::loadFile(infotest::repoPath("testdata/skarvo-app/Source/units/Units.cpp")))
          .parseUnits();
  // Stops here on a failed parse, because the next line reads through the optional.
  ASSERT_TRUE(units);
  EXPECT_GT(units->size(), 10u);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace orvalin::info
