/*
 * Checks how universals get from text into a table that is asked by name. One group feeds a line
 * scanner for C++ declarations, another a strict JSON reader, and both work on objects of id, name
 * and line number. The last group drives UniversalMan, which reads the packaged JSON or a source
 * tree and keeps the result. It loads at the first question and not in its constructor, so a
 * capture may be opened after the manager is built but must be open before that question.
 */
#include <gtest/gtest.h>

#include "InfoTestSupport.h"
#include "core/info/skarvo/universal/UniversalObject.h"

namespace orvalin::info {
namespace {

using infotest::CaptureLog;
using infotest::CaptureOut;

// The scanner goes by how a line starts and does not track block comments, so a declaration inside
// one counts, while "static" or "//" in front rules it out. After the closing quote of the name
// nothing more is needed, though a U+2028 there spoils the match.
TEST(UniversalCppParser, RecognisesWholeOneLineDeclarations) {
  const std::string decl =
      R"(const UniversalURI UniversalURI::ACOUSTIC_RECEIVE_TIME("acoustic_receive_time", "Time.", Units::SECOND);)";
  struct Case {
    const char* name;
    std::string line;
    std::optional<UniversalObject> expected;
  };
  const UniversalObject art{"ACOUSTIC_RECEIVE_TIME", "acoustic_receive_time", 1};
  const Case cases[] = {
      {"plain", decl, art},
      {"leading blanks and tabs", " \t  " + decl, art},
      {"blanks around the parenthesis",
       R"(const UniversalURI UniversalURI::ACOUSTIC_RECEIVE_TIME ( "acoustic_receive_time");)", art},
      {"only the name argument, nothing after the quote", R"(const UniversalURI UniversalURI::X("x")",
       UniversalObject{"X", "x", 1}},
      {"name with blanks and punctuation", R"(const UniversalURI UniversalURI::X("a b-c.d", 1);)",
       UniversalObject{"X", "a b-c.d", 1}},
      {"inside a block comment, line starting with const", "const UniversalURI UniversalURI::X(\"x\"); */",
       UniversalObject{"X", "x", 1}},
      {"static before const", "static " + decl, std::nullopt},
      {"commented out", "// " + decl, std::nullopt},
      {"empty name", R"(const UniversalURI UniversalURI::X("", 1);)", std::nullopt},
      {"parenthesis on the next line", "const UniversalURI UniversalURI::X", std::nullopt},
      {"no blank after const", R"(constUniversalURI UniversalURI::X("x");)", std::nullopt},
      {"id with a non-word character", R"(const UniversalURI UniversalURI::X-Y("x");)", std::nullopt},
      {"line separator after the name", "const UniversalURI UniversalURI::X(\"x\"); \xE2\x80\xA8",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = UniversalCppParser::parseUniversals(c.line);
    // An expected object becomes a list of one and std::nullopt an empty list, so a line that
    // yields two objects fails as well.
    EXPECT_EQ(got, c.expected ? std::vector<UniversalObject>{*c.expected} : std::vector<UniversalObject>{});
  }
}

TEST(UniversalCppParser, NumbersLinesAndKeepsDuplicates) {
  const std::string text =
      "#include \"x.h\"\n"
      "\n"
      "const UniversalURI UniversalURI::DEPTH(\"depth\");\n"
      "const UniversalURI UniversalURI::DEPTH2(\"depth\");\n";
  const std::vector<UniversalObject> expected = {{"DEPTH", "depth", 3}, {"DEPTH2", "depth", 4}};
  EXPECT_EQ(UniversalCppParser::parseUniversals(text), expected);
  // Carriage-return line ends read like line feeds alone.
  std::string crlf;
  // The lines must still come out as 3 and 4, so a carriage return with its line feed counts as
  // one line end.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(UniversalCppParser::parseUniversals(crlf), expected);
  EXPECT_TRUE(UniversalCppParser::parseUniversals("").empty());
}

// A matcher that recursed once per character would exhaust the stack on these two million blanks.
TEST(UniversalCppParser, AVeryLongLineIsScannedWithoutRecursion) {
  const std::string line = "const UniversalURI UniversalURI::X(\"x\"" + std::string(2'000'000, ' ') + ");";
  EXPECT_EQ(UniversalCppParser::parseUniversals(line).size(), 1u);
}

// One bad element empties the whole list: in the missing-id case the valid "A" is dropped too. A
// missing or null posLine is accepted and reads as std::nullopt. 4294967296 is 2^32, which must be
// refused and not wrap to 0.
TEST(UniversalJsonParser, DecodesStrictly) {
  const std::string bad = infotest::redLine("cannot parse string for `List[UniversalObject]`");
  struct Case {
    const char* name;
    std::string text;
    std::vector<UniversalObject> expected;
    std::string printed;
  };
  const Case cases[] = {
      {"empty", "[]", {}, ""},
      {"full and without line",
       R"([{"id":"A","name":"a","posLine":61},{"name":"b","id":"B"},{"id":"C","name":"c","posLine":null}])",
       {{"A", "a", 61}, {"B", "b", std::nullopt}, {"C", "c", std::nullopt}},
       ""},
      {"line as a string", R"([{"id":"A","name":"a","posLine":"61"}])", {}, bad},
      {"line as a float", R"([{"id":"A","name":"a","posLine":61.5}])", {}, bad},
      {"line beyond 32 bits", R"([{"id":"A","name":"a","posLine":4294967296}])", {}, bad},
      {"missing id", R"([{"id":"A","name":"a"},{"name":"b"}])", {}, bad},
      {"object, not array", "{}", {}, bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureOut out;
    EXPECT_EQ(UniversalJsonParser::parseUniversals(c.text), c.expected);
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST(UniversalMan, PackagedTableLoadsOnceAndAnswersExactly) {
  CaptureLog log(spdlog::level::debug);
  UniversalMan man(core::BaseResourcesPackaged::instance());
  EXPECT_EQ(log.str(), "");
  const auto names = man.universalNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "depth");
  EXPECT_EQ(man.universalObject("acoustic_receive_time"),
            (UniversalObject{"ACOUSTIC_RECEIVE_TIME", "acoustic_receive_time", 27}));
  // Lookup goes by name, not by id, and minds letter case.
  EXPECT_FALSE(man.universalObject("ACOUSTIC_RECEIVE_TIME"));
  EXPECT_FALSE(man.universalObject("Depth"));
  EXPECT_EQ(log.str(), "debug loadUniversalsFromInternal json/Universal.json\n");
  // An explicit call reads the table again even though it is loaded, hence the second log line.
  man.loadUniversals();
  EXPECT_EQ(log.str(),
            "debug loadUniversalsFromInternal json/Universal.json\n"
            "debug loadUniversalsFromInternal json/Universal.json\n");
}

TEST(UniversalMan, SourceTreeWithCrlfLineEndsYieldsItsUniversals) {
  infotest::TempDir dir;
  dir.write("Source/data/UniversalURI.cpp",
            "// universals\r\nconst UniversalURI UniversalURI::DEPTH(\"depth\", \"Depth.\");\r\n");
  UniversalMan man(dir.provider());
  EXPECT_EQ(man.universalObject("depth"), (UniversalObject{"DEPTH", "depth", 2}));
}

TEST(UniversalMan, LinesThatLookLikeDeclarationsButAreNoneAreReported) {
  infotest::TempDir dir;
  dir.write("Source/data/UniversalURI.cpp",
            "#include \"data/UniversalURI.h\"\n"
            "const UniversalURI UniversalURI::DEPTH(\"depth\");\n"
            "  const UniversalURI UniversalURI::BROKEN(\n"
            "const int other = 1;\n"
            "const UniversalURI UniversalURI::(\"nameless\");\n");
  UniversalMan man(dir.provider());
  CaptureOut out;
  EXPECT_EQ(man.universalNames(), std::vector<std::string>{"depth"});
  EXPECT_EQ(out.str(),
            infotest::errorLine(dir.path() + "/Source/data/UniversalURI.cpp: lines 3, 5 begin like a "
                                             "universal declaration but are none; left out"));
}

TEST(UniversalMan, AMissingSourceFileIsReportedOnceAndGivesAnEmptyTable) {
  infotest::TempDir dir;
  UniversalMan man(dir.provider());
  CaptureOut out;
  EXPECT_TRUE(man.universalNames().empty());
  // An empty table counts as loaded: asking again must neither retry the file nor print a second
  // error.
  EXPECT_TRUE(man.universalNames().empty());
  const std::string printed = out.str();
  EXPECT_EQ(printed.rfind("\x1b[91mError:\x1b[39m ", 0), 0u) << printed;
  EXPECT_NE(printed.find("Source/data/UniversalURI.cpp"), std::string::npos) << printed;
  // The first line break is the last character, so there is exactly one. With empty output both
  // sides would be npos, which the prefix check above rules out.
  EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "one line only: " << printed;
}

}  // namespace
}  // namespace orvalin::info
