// The diagnostic text of a failure, byte for byte.
// Cases name only the fields they set; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result/CompileResult.h"
#include "core/session/Missions.h"

using orvalin::core::CompileResultFailure;
using orvalin::core::FailurePtr;
using orvalin::core::Missions;
using orvalin::core::Position;
using orvalin::dsl::makeSource;

namespace {

// Holds the input of makeFailure. The cases use designated initializers, which must follow the
// order of declaration, so moving a field here stops the cases that name it from compiling;
// .found, for one, has to come before .expected. Left alone, the spec describes a syntax failure
// in a.orvalin with empty texts.
struct FailureSpec {
  std::string text;
  std::string filename = "a.orvalin";
  Position position;
  bool isSyntax = true;
  std::string errCode;
  std::string found;
  std::string expected;
  std::string lexeme;
  std::string msg;
  std::vector<std::string> expectedList;
  // Null unless a case sets it. A failure given here is rendered below the outer one, four blanks
  // further in.
  FailurePtr nested;
};

// The constructor takes expected before found, the reverse of the struct's order. Both are
// strings, so a swap would still compile and show only in the compared texts. Each call makes a
// source of its own, even for the same spec, and the equality tests rely on that.
FailurePtr makeFailure(const FailureSpec& s) {
  return std::make_shared<const CompileResultFailure>(s.errCode, makeSource(s.text, s.filename), s.isSyntax,
                                                      s.position, s.expected, s.found, s.lexeme, s.msg,
                                                      s.expectedList, nullptr, s.nested);
}

class RenderFailureTest : public ::testing::Test {
 protected:
  // Sets /m as the mission directory before each test of this fixture. The expected arrow lines
  // depend on it: the name a.orvalin is shown as /m/a.orvalin. The CompileResultEquality tests
  // render nothing and so do without the fixture.
  void SetUp() override { Missions::createInstance("/m", true); }
};

struct RenderCase {
  const char* name;
  FailureSpec failure;
  int contextLines;
  std::string expected;
};

const std::string kTen = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10 x = 1\nl11";

std::vector<RenderCase> renderCases() {
  // The marker is one caret when the lexeme is empty, otherwise one for each of its characters,
  // even past the end of the line: twelve_chars draws 12 under a five-character line. Column 0, a
  // column past the line's end and an empty line draw none. Below the source come found, expected,
  // msg and the list, each only if it is not empty, and msg only if it differs from found. A line
  // break closes this body even when it is empty, hence the two breaks at the end of such texts.
  return {
      {"syntaxFailureHasOneCaret",
       {.text = "mission m {\n  x = \n}",
        .position = {2, 5},
        .found = "= \n}",
        .expected = "[0-9] | (",
        .msg = "Expected \"(\":2:5, found \"= \\n}\"",
        .expectedList = {"[0-9]", "("}},
       0,
       "Syntax error:\n"
       "  --> /m/a.orvalin:2:5\n"
       "   | \n"
       " 2 |   x = \n"
       "   |     ^\n"
       "= \n}\n"
       "Expected: [0-9] | (\n"
       "msg: Expected \"(\":2:5, found \"= \\n}\"\n"
       "One of the following is possible:\n"
       "  [0-9]\n"
       "  (\n"},
      {"semanticLexemeRunsPastLineEnd",
       {.text = "a = b",
        .position = {1, 5},
        .isSyntax = false,
        .errCode = "Invalid unit",
        .found = "b",
        .expected = "meter",
        .lexeme = "twelve_chars",
        .msg = "b"},
       0,
       "Error: Invalid unit\n"
       "  --> /m/a.orvalin:1:5\n"
       "   | \n"
       " 1 | a = b\n"
       "   |     ^^^^^^^^^^^^\n"
       "b\n"
       "Expected: meter\n"},
      {"contextBeforeLineTwoIsLineOne",
       {.text = "one\ntwo", .position = {2, 1}, .found = "two"},
       4,
       "Syntax error:\n"
       "  --> /m/a.orvalin:2:1\n"
       "   | \n"
       " 1 | one\n"
       " 2 | two\n"
       "   | ^\n"
       "two\n"},
      {"lineNineHasWidthTwo",
       {.text = kTen, .position = {9, 2}, .found = "9"},
       4,
       "Syntax error:\n"
       "  --> /m/a.orvalin:9:2\n"
       "   | \n"
       " 5 | l5\n"
       " 6 | l6\n"
       " 7 | l7\n"
       " 8 | l8\n"
       " 9 | l9\n"
       "   |  ^\n"
       "9\n"},
      {"lineTenHasWidthThree",
       {.text = kTen, .position = {10, 5}, .found = "x = 1"},
       4,
       "Syntax error:\n"
       "   --> /m/a.orvalin:10:5\n"
       "    | \n"
       "  6 | l6\n"
       "  7 | l7\n"
       "  8 | l8\n"
       "  9 | l9\n"
       " 10 | l10 x = 1\n"
       "    |     ^\n"
       "x = 1\n"},
      {"columnAtLineLengthMarksLastCharacter",
       {.text = "abc", .position = {1, 3}, .found = "c"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:3\n   | \n 1 | abc\n   |   ^\nc\n"},
      {"columnOneHasEmptyPad",
       {.text = "abc", .position = {1, 1}, .found = "abc"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:1\n   | \n 1 | abc\n   | ^\nabc\n"},
      {"tabsKeptOtherCharactersBlank",
       {.text = "\t\ta\r\tb", .position = {1, 6}, .found = "b"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:6\n   | \n 1 | \t\ta\r\tb\n   | \t\t  \t^\nb\n"},
      {"characterOutsideBmpTakesTwoBlanks",
       {.text = "\xF0\x9F\x8C\x8A x", .position = {1, 4}, .found = "x"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:4\n   | \n 1 | \xF0\x9F\x8C\x8A x\n   |    ^\nx\n"},
      {"columnPastLineEndDrawsNoMarker",
       {.text = "abc", .position = {1, 4}, .found = "x"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:4\n   | \n 1 | abc\nx\n"},
      {"columnZeroDrawsNoMarker",
       {.text = "a\n\nb", .position = {2, 0}, .found = "\nb"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:2:0\n   | \n 2 | \n\nb\n"},
      {"emptyLastLineIsShownWithoutMarker",
       {.text = "a\n", .position = {2, 1}, .found = ""},
       0,
       "Syntax error:\n  --> /m/a.orvalin:2:1\n   | \n 2 | \n\n"},
      {"lineBeyondTextIsFileLineAlone",
       {.text = "a", .position = {3, 1}, .found = "z"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:3:1\nz\n"},
      {"emptySource",
       {.text = "",
        .position = {0, 0},
        .expected = "mission | aggregate",
        .msg = "Expected \"mission\":1:1, found \"\"",
        .expectedList = {"mission", "aggregate"}},
       0,
       "Syntax error:\n"
       "  --> /m/a.orvalin:0:0\n"
       "   | \n"
       "Expected: mission | aggregate\n"
       "msg: Expected \"mission\":1:1, found \"\"\n"
       "One of the following is possible:\n"
       "  mission\n"
       "  aggregate\n"},
      {"msgEqualToFoundIsNotRepeated",
       {.text = "abc", .position = {1, 2}, .found = "bc", .msg = "bc"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:2\n   | \n 1 | abc\n   |  ^\nbc\n"},
      {"noBodyLinesLeavesTwoLineBreaks",
       {.text = "abc", .position = {1, 2}},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:2\n   | \n 1 | abc\n   |  ^\n\n"},
      {"foundWithLineBreaksIsPrintedUnchanged",
       {.text = "ab\ncd", .position = {1, 2}, .found = "b\ncd", .expected = "x"},
       0,
       "Syntax error:\n  --> /m/a.orvalin:1:2\n   | \n 1 | ab\n   |  ^\nb\ncd\nExpected: x\n"},
      {"nameWithoutExtensionGetsIt",
       {.text = "abc", .filename = "sub/b", .position = {1, 1}, .found = "a"},
       0,
       "Syntax error:\n  --> /m/sub/b.orvalin:1:1\n   | \n 1 | abc\n   | ^\na\n"},
  };
}

TEST_F(RenderFailureTest, RendersPlainText) {
  for (const auto& c : renderCases()) {
    // All cases share the one expectation below, so the trace is what tells which of them failed.
    // EXPECT_EQ does not stop the loop, and the remaining cases still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(makeFailure(c.failure)->renderFailure(false, c.contextLines), c.expected);
  }
}

// Code 31 is red, 34 blue, and 39 restores the default foreground. The error code, the path, the
// source text and the blank after each margin bar must stay outside the coloured spans, so the
// escapes are compared in place and not stripped first.
TEST_F(RenderFailureTest, ColoursOnlyHeaderArrowMarginsAndMarker) {
  auto f = makeFailure({.text = "x\ny",
                        .position = {2, 1},
                        .isSyntax = false,
                        .errCode = "Bad",
                        .found = "y",
                        .lexeme = "y",
                        .msg = "y"});
  EXPECT_EQ(f->renderFailure(true, 1),
            "\x1b[31mError\x1b[39m: Bad\n"
            "  \x1b[34m-->\x1b[39m /m/a.orvalin:2:1\n"
            "\x1b[34m   |\x1b[39m \n"
            "\x1b[34m 1 |\x1b[39m x\n"
            "\x1b[34m 2 |\x1b[39m y\n"
            "\x1b[34m   |\x1b[39m \x1b[31m^\x1b[39m\n"
            "y\n");
}

// The worked example: an insert on line 12 whose mission fails at its 3:5.
TEST_F(RenderFailureTest, NestedFailureIsIndentedAndHasNoContext) {
  std::string outer;
  for (int i = 1; i <= 11; ++i) outer += "line" + std::to_string(i) + "\n";
  // Two tabs and the seven characters of "insert " come before the opening quote, which makes it
  // column 10. The marker pad therefore holds both tabs and seven blanks, and the quoted name
  // gives eight carets.
  outer += "\t\tinsert \"sub/in\"\n}";
  auto inner = makeFailure({.text = "a\nb\nc d e\nf",
                            .filename = "sub/in",
                            .position = {3, 5},
                            .found = "e\nf",
                            .expected = "x | y",
                            .msg = "Expected \"x\":3:5, found \"e\\nf\"",
                            .expectedList = {"x", "y"}});
  auto f = makeFailure({.text = outer,
                        .position = {12, 10},
                        .isSyntax = false,
                        .errCode = "Error in inserted mission file",
                        .found = "Error in inserted mission file",
                        .expected = "Valid inserted mission file",
                        .lexeme = "\"sub/in\"",
                        .msg = "Error in inserted mission file",
                        .nested = inner});
  EXPECT_EQ(f->renderFailure(false, 4),
            "Error: Error in inserted mission file\n"
            "   --> /m/a.orvalin:12:10\n"
            "    | \n"
            "  8 | line8\n"
            "  9 | line9\n"
            " 10 | line10\n"
            " 11 | line11\n"
            " 12 | \t\tinsert \"sub/in\"\n"
            "    | \t\t       ^^^^^^^^\n"
            "Error in inserted mission file\n"
            "Expected: Valid inserted mission file\n"
            "    Syntax error:\n"
            "      --> /m/sub/in.orvalin:3:5\n"
            "       | \n"
            "     3 | c d e\n"
            "       |     ^\n"
            "    e\n"
            "    f\n"
            "    Expected: x | y\n"
            "    msg: Expected \"x\":3:5, found \"e\\nf\"\n"
            "    One of the following is possible:\n"
            "      x\n"
            "      y");
}

TEST_F(RenderFailureTest, SecondNestingLevelCarriesEightBlanks) {
  // Built from the inside out, since each record takes its nested failure when it is constructed.
  auto innermost = makeFailure({.text = "q", .filename = "c", .position = {1, 1}, .found = "q"});
  auto middle = makeFailure({.text = "p",
                             .filename = "b",
                             .position = {1, 1},
                             .isSyntax = false,
                             .errCode = "E",
                             .found = "p",
                             .msg = "p",
                             .nested = innermost});
  auto outer = makeFailure({.text = "o",
                            .position = {1, 1},
                            .isSyntax = false,
                            .errCode = "E",
                            .found = "o",
                            .msg = "o",
                            .nested = middle});
  // Indentation adds up: the innermost text is moved by four blanks inside the middle one and by
  // four more inside the outer one. Each source has a single line, so the limit of 4 brings no
  // context here.
  EXPECT_EQ(outer->renderFailure(false, 4),
            "Error: E\n  --> /m/a.orvalin:1:1\n   | \n 1 | o\n   | ^\no\n"
            "    Error: E\n      --> /m/b.orvalin:1:1\n       | \n     1 | p\n       | ^\n    p\n"
            "        Syntax error:\n          --> /m/c.orvalin:1:1\n           | \n"
            "         1 | q\n           | ^\n        q");
}

TEST_F(RenderFailureTest, ShownPathReplacesMissionPathOfOuterSourceOnly) {
  auto inner = makeFailure({.text = "q", .filename = "in", .position = {1, 1}, .found = "q"});
  auto f = makeFailure({.text = "o",
                        .filename = "/home/op/x.orvalin",
                        .position = {1, 1},
                        .isSyntax = false,
                        .errCode = "E",
                        .found = "o",
                        .msg = "o",
                        .nested = inner});
  // The third argument stands in for the path on the outer arrow line. The nested failure still
  // gets its path from its own source name and the mission directory.
  std::string text = f->renderFailure(false, 0, std::string("/home/op/x.orvalin"));
  EXPECT_NE(text.find("  --> /home/op/x.orvalin:1:1\n"), std::string::npos) << text;
  // Six blanks: four from the nesting and two from the arrow line itself.
  EXPECT_NE(text.find("      --> /m/in.orvalin:1:1\n"), std::string::npos) << text;
}

TEST_F(RenderFailureTest, TextFormListsFieldsButNotTree) {
  auto inner = makeFailure({.text = "q", .filename = "in", .position = {1, 2}, .found = "q"});
  auto f = makeFailure({.text = "o",
                        .position = {3, 4},
                        .isSyntax = false,
                        .errCode = "E",
                        .found = "f",
                        .expected = "x",
                        .lexeme = "l",
                        .msg = "f",
                        .expectedList = {"a", "b"},
                        .nested = inner});
  std::string text = f->toString();
  // Everything before the nested field is compared exactly. Were that field absent, find would
  // return npos, substr would return the whole text, and the comparison would fail on the closing
  // parenthesis.
  EXPECT_EQ(text.substr(0, text.find("  nested=")),
            "CompileResultFailure(\n"
            "  errCode='E',\n"
            "  filename=a.orvalin,\n"
            "  isSyntax=false,\n"
            "  position=Position(3,4),\n"
            "  expected='x',\n"
            "  found='f',\n"
            "  lexeme='l',\n"
            "  msg='f',\n"
            "  expectedList=List(a,b)\n");
  EXPECT_EQ(text.back(), ')');
  // The nested record is written in the same form with no further indentation, and its filename
  // appears as given, without directory or extension.
  EXPECT_NE(text.find("  nested=Some(CompileResultFailure(\n  errCode='',\n  filename=in,"),
            std::string::npos);
}

TEST(CompileResultEquality, ComparesEveryFieldAndSourcesByValue) {
  FailureSpec base{.text = "abc", .position = {1, 2}, .found = "bc", .expectedList = {"a"}};
  auto a = makeFailure(base);
  EXPECT_EQ(*a, *makeFailure(base));  // distinct source records, equal values
  // Equal values must have equal hashes. Nothing is asked of the hashes of unequal records.
  EXPECT_EQ(a->hash(), makeFailure(base)->hash());

  std::vector<std::pair<const char*, FailureSpec>> variants;
  // Each variant is a copy of base with one field changed, so an unexpected match points to that
  // one field being left out of the comparison.
  auto vary = [&](const char* what, auto change) {
    FailureSpec s = base;
    change(s);
    variants.emplace_back(what, s);
  };
  vary("text", [](FailureSpec& s) { s.text = "abd"; });
  vary("filename", [](FailureSpec& s) { s.filename = "b"; });
  // Line and column are exchanged, so the two numbers must be compared in their own places.
  vary("position", [](FailureSpec& s) { s.position = {2, 1}; });
  vary("isSyntax", [](FailureSpec& s) { s.isSyntax = false; });
  vary("errCode", [](FailureSpec& s) { s.errCode = "E"; });
  vary("found", [](FailureSpec& s) { s.found = "b"; });
  vary("expected", [](FailureSpec& s) { s.expected = "x"; });
  vary("lexeme", [](FailureSpec& s) { s.lexeme = "x"; });
  vary("msg", [](FailureSpec& s) { s.msg = "x"; });
  // The same text twice: a comparison of the first element, or of the list as a set, would miss
  // the difference.
  vary("expectedList", [](FailureSpec& s) { s.expectedList = {"a", "a"}; });
  vary("nested", [&](FailureSpec& s) { s.nested = makeFailure(base); });
  for (const auto& [what, spec] : variants) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(*a == *makeFailure(spec));
  }
  // Nested failures compare by value, recursively.
  FailureSpec withNested = base;
  // The two nested records are separate objects, so comparing the pointers would call the outer
  // failures different.
  withNested.nested = makeFailure(base);
  FailureSpec withOtherNested = base;
  withOtherNested.nested = makeFailure(base);
  EXPECT_EQ(*makeFailure(withNested), *makeFailure(withOtherNested));
}

TEST(CompileResultEquality, FailureNeverEqualsSuccess) {
  auto f = makeFailure({.text = "a"});
  // A success holding no tree is enough, because the kinds differ before any content matters. Each
  // accessor gives null on a result of the other kind and the object itself on its own.
  orvalin::core::ParseResultSuccess s(nullptr);
  EXPECT_FALSE(*f == s);
  EXPECT_EQ(f->asParseSuccess(), nullptr);
  EXPECT_EQ(s.asFailure(), nullptr);
  EXPECT_EQ(s.asParseSuccess(), &s);
}

}  // namespace
