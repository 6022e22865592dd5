// The interface-header scanner: declarations found with all their fields,
// malformed declarations stepped over, skipped C++ text, header structure,
// the driver's walk and includes, and the reports of headers that fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "InfoTestSupport.h"
#include "core/info/skarvo/ElementUriInfoParser.h"
#include "core/info/skarvo/HeaderGrammar.h"

namespace orvalin::info {
namespace {

using infotest::CaptureOut;
using infotest::TempDir;

// Holds one of two outcomes: with ok set, value is filled and failure is empty; otherwise value is
// null and failure has the text. Check ok before using value.
struct Parsed {
  bool ok = false;
  HeaderTopLevelPtr value;
  std::string failure;  // Failure::toString() of a failed parse
};

// Parses a text held in memory, with no header file on disk. The failure is turned into its string
// here, so tests that need the trace or the stack message, as Failures does, must run HeaderParser
// themselves.
Parsed parseHeader(const std::string& text) {
  HeaderParser parser(text, "T.h", nullptr);
  auto r = parser.parse();
  if (!r) return {false, nullptr, r.failure().toString()};
  return {true, r.value(), {}};
}

// Call this only for a successful parse, as it dereferences value. The returned reference points
// into the object that p holds, so p must outlive it; callers keep p in a local variable for that
// reason.
const std::vector<Namespace>& namespacesOf(const Parsed& p) {
  EXPECT_EQ(p.value->kind(), HeaderTopLevel::Kind::NamespaceSeq);
  return static_cast<const NamespaceSeq&>(*p.value).seq;
}

// A fragment inside a namespace body: the name constant on line 2, the
// fragment from line 3, column 1.
std::string inNamespace(const std::string& body) {
  // The component is called "C", after the constant, and not "X", after the namespace. The line
  // break after the body keeps a line comment at the end of a fragment from swallowing the closing
  // brace.
  return "namespace X {\nstatic const Str NAME(\"C\");\n" + body + "\n}\n";
}

// Builds an expected element with the position last, so that a table row reads in the order of the
// declaration. ElementURI itself starts with the position, hence the reordering below. A missing
// description is nullopt, which differs from an empty string.
ElementURI el(std::string type, std::string id, std::string name, std::optional<std::string> desc,
              std::string unit, int line, int col) {
  return ElementURI{core::Position(line, col), std::move(type), std::move(id),
                    std::move(name),           std::move(desc), std::move(unit)};
}

// Shared by the PrintTo overloads of the case structs that have a what field. GoogleTest finds
// PrintTo by the parameter's type and would otherwise print the raw bytes of the struct in its
// messages.
template <class T> void printCase(const T& c, std::ostream* os) { *os << c.what; }

// ---- declarations ----------------------------------------------------------

struct DeclCase {
  const char* what;
  std::string body;
  // Leaves out the sentinel declaration, which the test removes before it compares. An empty list
  // means that the fragment was stepped over.
  std::vector<ElementURI> expected;
};

// Every fragment is followed by a well-formed declaration, which must always
// be found: a skipped declaration does not end the namespace.
const char* const kSentinel = "static const DataURI AFTER(\"after\", Units::M);";

void PrintTo(const DeclCase& c, std::ostream* os) { printCase(c, os); }

class Declarations : public ::testing::TestWithParam<DeclCase> {};

// The sentinel is parsed after the fragment in the same namespace. It has to be the last element
// found; what remains in front of it must equal the expected list in order and in each field,
// position included.
TEST_P(Declarations, FoundWithAllFields) {
  const DeclCase& c = GetParam();
  const std::string body = c.body + "\n" + kSentinel;
  const Parsed p = parseHeader(inNamespace(body));
  ASSERT_TRUE(p.ok) << p.failure;
  const auto& ns = namespacesOf(p);
  ASSERT_EQ(ns.size(), 1u);
  EXPECT_EQ(ns[0].name, "C");
  // A copy, because the parsed list is const and the sentinel has to be popped from it.
  std::vector<ElementURI> elements = ns[0].elementUris;
  // This has to be an assertion that stops the test: back() and pop_back() on an empty vector are
  // undefined.
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements.back().id, "AFTER");
  elements.pop_back();
  EXPECT_EQ(elements, c.expected);
}

const int L = 3;  // line of the fragment

// The position is that of the identifier: "static const ConfigURI " takes 23 columns, so
// DEPTH_LIMIT is at 24. No blank is needed after the type word, so ConfigURIAlpha gives type
// ConfigURI and id Alpha at column 10. A standard data name is lower-cased, WATER_CLARITY to
// water_clarity, while a unit keeps its case. StringSettingURI takes no unit argument and gets the
// unit "string". The rows with an empty list are stepped over, and the sentinel behind them is
// still found.
INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, Declarations,
    ::testing::Values(
        DeclCase{"config with NAME and description",
                 "static const ConfigURI DEPTH_LIMIT(NAME, \"depthLimit\", \"Deepest allowed depth\", "
                 "Units::METER);",
                 {el("ConfigURI", "DEPTH_LIMIT", "depthLimit", "Deepest allowed depth", "METER", L, 24)}},
        DeclCase{"standard data name lower-cased, no description",
                 "DataURI CLARITY(NAME, StdDataNames::WATER_CLARITY, Units::NONE);",
                 {el("DataURI", "CLARITY", "water_clarity", std::nullopt, "NONE", L, 9)}},
        DeclCase{"blanks around :: in both qualified names",
                 "DataURI D(NAME, StdDataNames :: Depth, Units :: meter);",
                 {el("DataURI", "D", "depth", std::nullopt, "meter", L, 9)}},
        DeclCase{"literal name and adjacent description literals",
                 "UniversalURI SOG(\"sog\", \"Speed \"\n  \"over ground\", Units::KNOT);",
                 {el("UniversalURI", "SOG", "sog", "Speed over ground", "KNOT", L, 14)}},
        DeclCase{"empty description is present",
                 "OutputURI O(\"o\", \"\", Units::M);",
                 {el("OutputURI", "O", "o", "", "M", L, 11)}},
        DeclCase{"further arguments and two semicolons",
                 "const static BlobURI B(\"b\", Units::NONE, true, -1.5, .5, 3);;",
                 {el("BlobURI", "B", "b", std::nullopt, "NONE", L, 22)}},
        DeclCase{"spread over lines with comments; position of the identifier",
                 "const\nRestartConfigURI /* the id */\n   // next\n  R_ID(\"r\", Units::S);",
                 {el("RestartConfigURI", "R_ID", "r", std::nullopt, "S", L + 3, 3)}},
        DeclCase{"type word runs into the identifier",
                 "ConfigURIAlpha(\"a\", Units::M);",
                 {el("ConfigURI", "Alpha", "a", std::nullopt, "M", L, 10)}},
        DeclCase{"setting with description",
                 "static const SettingURI SPEED(\"speed\", \"Commanded speed\", Units::METER_PER_SECOND);",
                 {el("SettingURI", "SPEED", "speed", "Commanded speed", "METER_PER_SECOND", L, 25)}},
        DeclCase{"setting without description, extra arguments",
                 "static SettingURI S(\"s\", Units::M, lo, 10);",
                 {el("SettingURI", "S", "s", std::nullopt, "M", L, 19)}},
        DeclCase{"string setting has the unit string",
                 "static const StringSettingURI MODE(\"mode\", \"Which mode\");",
                 {el("StringSettingURI", "MODE", "mode", "Which mode", "string", L, 31)}},
        DeclCase{"string setting keyword runs into the identifier",
                 "StringSettingURIM(\"m\");",
                 {el("StringSettingURI", "M", "m", std::nullopt, "string", L, 17)}},
        // Malformed declarations: no element, no message, the scan goes on.
        DeclCase{"setting without unit", "static const SettingURI S(\"s\");", {}},
        DeclCase{"setting with the NAME form", "static const SettingURI S(NAME, \"s\", M);", {}},
        DeclCase{"string setting with a third argument",
                 "static const StringSettingURI T(\"t\", \"d\", \"u\");",
                 {}},
        DeclCase{"unit without Units::", "static const DataURI D(\"d\", \"desc\", METER);", {}},
        DeclCase{"NAMES is no NAME marker", "static const ConfigURI C(NAMES, \"c\", \"d\");", {}},
        DeclCase{"standard data name without NAME", "static const ConfigURI C(StdDataNames, \"d\");", {}},
        DeclCase{"further argument that is a string", "static const ConfigURI C(\"c\", \"d\", \"x\");", {}},
        DeclCase{"constexpr is no qualifier", "static constexpr int kMax = 3;", {}},
        DeclCase{"unknown class word", "static const ThingURI T(\"t\", \"u\");", {}}),
    [](const auto& info) {
      // The names must also be unique within the suite, or GoogleTest stops the program. Two texts
      // that differ only in punctuation would become the same name.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---- skipped code ----------------------------------------------------------

struct SkipCase {
  const char* body;
  bool parses;          // the header parses (the fragment was stepped over)
  // Has a meaning only when parses is true; the test does not look at it otherwise. Left out of a
  // row, it demands that nothing in the fragment is taken for an element.
  size_t elements = 0;  // elements found in the fragment when it parses
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.body; }

class Skipping : public ::testing::TestWithParam<SkipCase> {};

// Unlike in Declarations, no sentinel follows the fragment. The header parses only if the scan
// gets through the fragment to the closing brace, so a single character that it cannot step over
// fails the whole header.
TEST_P(Skipping, StepsOverOrFailsTheHeader) {
  const SkipCase& c = GetParam();
  const Parsed p = parseHeader(inNamespace(c.body));
  ASSERT_EQ(p.ok, c.parses) << p.failure;
  if (p.ok) {
    EXPECT_EQ(namespacesOf(p).at(0).elementUris.size(), c.elements);
  }
}

// What can be skipped is narrow: a sign in front of a number passes, as in "x = -1;", but "x = a -
// b;" fails, and so do a star, a template bracket, "::" and a directive such as #define. A run of
// skipped code goes on past a semicolon, so the StringSettingURI after "int a;" is swallowed with
// it. With "static const" in front, the same declaration is found, because those words end the
// run.
INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, Skipping,
    ::testing::Values(
        SkipCase{"const int kCount = 5;", true}, SkipCase{"static const float kGain = 1.5f;", true},
        SkipCase{"x = -1; y = 0x1F; z = 1e-3;", true}, SkipCase{"enum Mode { OFF = 0, ON = 1 };", true},
        SkipCase{"void reset(int level);", true}, SkipCase{"struct Sample { double v; int n; };", true},
        SkipCase{"int size(void) const;", true},
        SkipCase{"static const Str NAMES[] = { \"a\", \"b\" };", true},
        SkipCase{"int t[] = { {1}, {2} };", true}, SkipCase{"using namespace std;", true},
        SkipCase{"typedef int Count; // note\nint b; /* x */ int c;", true},
        SkipCase{"x = 1; statics = 2;", true},
        // Nested brackets inside a block are accepted.
        SkipCase{"void f(int a = g(1), int b = {2});", true},
        // A declaration behind other code in the same run is swallowed.
        SkipCase{"int a; StringSettingURI kMode(\"m\", \"d\");", true, 0},
        SkipCase{"int a; static const StringSettingURI kMode(\"m\", \"d\");", true, 1},
        SkipCase{"struct Sample { int a[3]; };", false}, SkipCase{"int grid[2][2] = {0};", false},
        SkipCase{"x = a - b;", false}, SkipCase{"k = 1.0 / 3.0;", false}, SkipCase{"int* p;", false},
        SkipCase{"template <typename T> class Box;", false}, SkipCase{"using std::string;", false},
        SkipCase{"#define LIMIT 10", false}, SkipCase{"#include <vector>", false},
        SkipCase{"{ int a; }", false}, SkipCase{"static const DataURI D(\"d\", Units::M)", false}));

TEST(HeaderScanner, DeeplyNestedBracketsFailWithoutOverflow) {
  // The brackets balance, so the failure is not due to a missing one. A recursive parser without a
  // limit could exhaust the stack at this depth; the test demands an ordinary failed parse instead
  // of a crash.
  const std::string deep = "f" + std::string(20000, '(') + std::string(20000, ')') + ";";
  const Parsed p = parseHeader(inNamespace(deep));
  EXPECT_FALSE(p.ok);
}

// ---- header structure ------------------------------------------------------

struct StructureCase {
  const char* what;
  std::string text;
  HeaderTopLevel::Kind kind;
  // Which of the two it holds follows from kind. The test collects the names in source order and
  // compares the whole list, so an empty one demands a parse that succeeds and finds nothing.
  std::vector<std::string> names;  // namespace names, or element ids of an ElementUriSeq
};

void PrintTo(const StructureCase& c, std::ostream* os) { printCase(c, os); }

class Structure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(Structure, TopLevel) {
  const StructureCase& c = GetParam();
  const Parsed p = parseHeader(c.text);
  ASSERT_TRUE(p.ok) << p.failure;
  // The kind decides which static_cast is valid below, so a mismatch has to stop the test before
  // the cast.
  ASSERT_EQ(p.value->kind(), c.kind);
  std::vector<std::string> names;
  if (c.kind == HeaderTopLevel::Kind::NamespaceSeq) {
    for (const auto& ns : static_cast<const NamespaceSeq&>(*p.value).seq) names.push_back(ns.name);
  } else {
    for (const auto& e : static_cast<const ElementUriSeq&>(*p.value).seq) names.push_back(e.id);
  }
  EXPECT_EQ(names, c.names);
}

// Short forms that keep the rows of the table readable.
const auto NS = HeaderTopLevel::Kind::NamespaceSeq;
const auto ES = HeaderTopLevel::Kind::ElementUriSeq;

// A text that starts with a namespace, after directives and comments, gives a NamespaceSeq; other
// code in front of it, such as "int x;", gives an ElementUriSeq. A namespace without a usable name
// constant leaves the list empty but does not fail the header. The list also ends at anything but
// blanks and comments between two namespaces: after "};" or a directive, the second one is ignored
// without an error. An unterminated comment in a bare list loses even the elements before it, so R
// is not reported.
INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, Structure,
    ::testing::Values(
        StructureCase{"guard include namespace endif",
                      "#ifndef A_H\n#define A_H\n#include \"x/Y.h\"\nnamespace GpsIF {\n  static const Str "
                      "NAME(\"Gps\");\n}\n"
                      "#endif\n",
                      NS,
                      {"Gps"}},
        StructureCase{"NameURI, const static, extra arguments",
                      "namespace A { const static NameURI NAME(\"B\", \"desc \" \"more\", ident, -2.5);; }",
                      NS,
                      {"B"}},
        StructureCase{"no name constant ends the list", "namespace A { static const int x = 1; }", NS, {}},
        StructureCase{
            "other type word is no namespace", "namespace A { constexpr Str NAME(\"A\"); }", NS, {}},
        StructureCase{"two namespaces with a comment between",
                      "namespace A { Str NAME(\"A\"); } /* c */ namespace B { Str NAME(\"B\"); }",
                      NS,
                      {"A", "B"}},
        StructureCase{"a semicolon after the brace ends the list",
                      "namespace A { Str NAME(\"A\"); }; namespace B { Str NAME(\"B\"); }",
                      NS,
                      {"A"}},
        StructureCase{"a directive between namespaces ends the list",
                      "namespace A { Str NAME(\"A\"); }\n#include \"x.h\"\nnamespace B { Str NAME(\"B\"); }",
                      NS,
                      {"A"}},
        StructureCase{
            "namespace keyword runs into its name", "namespaceAbc { Str NAME(\"Abc\"); }", NS, {"Abc"}},
        StructureCase{"code before the namespace", "int x;\nnamespace A { Str NAME(\"A\"); }", ES, {}},
        StructureCase{
            "bare declarations",
            "// shared\nstatic const DataURI Q(NAME, \"q\", Units::NONE);\nDataURI R(\"r\", Units::M);",
            ES,
            {"Q", "R"}},
        StructureCase{"directives and comments only", "#pragma once\n/* nothing */\n", ES, {}},
        StructureCase{"a lone # swallows the next line", "#\nnamespace A { Str NAME(\"A\"); }", ES, {}},
        StructureCase{
            "namespace inside a comment", "/* namespace A */ DataURI R(\"r\", Units::M);", ES, {"R"}},
        StructureCase{"unterminated comment inside a bare list falls back to empty",
                      "DataURI R(\"r\", Units::M);\n/* open",
                      ES,
                      {}}),
    [](const auto& info) {
      // The character after each replacement is kept, so "a lone # swallows the next line" becomes
      // a_lone___swallows_the_next_line, with three underscores in a row.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// ---- failure texts ---------------------------------------------------------

struct FailureCase {
  const char* what;
  std::string text;
  std::string failure;  // Parsed.Failure of the quiet run
  std::string traced;   // TracedFailure of the re-run
  std::string stack;    // the stack message
};

void PrintTo(const FailureCase& c, std::ostream* os) { printCase(c, os); }

class Failures : public ::testing::TestWithParam<FailureCase> {};

// The three texts come from one failed parse. toString() gives only the position and the text
// found there; trace() supplies the expected terminals, and its failure carries the stack message.
// The result is kept in r because trace() is called on its failure.
TEST_P(Failures, ReportTexts) {
  const FailureCase& c = GetParam();
  HeaderParser parser(c.text, "T.h", nullptr);
  auto r = parser.parse();
  // Must stop the test when the parse succeeds, since failure() is read from here on.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().toString(), c.failure);
  const peg::TracedFailure t = r.failure().trace();
  EXPECT_EQ(t.toString(), c.traced);
  EXPECT_EQ(t.failure.stackMsg(), c.stack);
}

// The stack message lists the rules that were open, each with the place where it began, so all of
// them show 1:1 while the failure lies further down. The text found is cut after ten characters,
// an escape counting as one: in the last row the ten run from "&" to the byte 0x01, and "fghij" is
// dropped. That literal is split after \x01 because the f would otherwise be read as a further hex
// digit. A comment left open fails at the end of the text, so nothing is found there.
INSTANTIATE_TEST_SUITE_P(
    HeaderScanner, Failures,
    ::testing::Values(
        FailureCase{
            "missing closing brace", "namespace A {\n  Str NAME(\"A\");\n  int* p;\n}\n",
            "Parsed.Failure(Position 3:6, found \"* p;\\n}\\n\")",
            "TracedFailure(([a-z] | [A-Z] | [0-9] | \"_\" | \"-\" | \"+\" | \"\\\"\" | \";\" | \",\" | "
            "\".\" | \"=\" | \"[\" | \"(\" | \"{\" | \"static\" | \"const\" | \"#include\" | \"}\"),"
            "((letter | digit | \"_\") | tokenTrailing | block | elementUri | (&(elementUri) ~ elementUriSeq "
            "| "
            "include) | \"}\"),Parsed.Failure(Expected \"}\":3:6, found \"* p;\\n}\\n\"))",
            "Expected topLevel:1:1 / namespaces:1:1 / namespace:1:1, found \"* p;\\n}\\n\""},
        FailureCase{"unterminated comment in a body", "namespace A {\n  Str NAME(\"A\");\n  /* open\n",
                    "Parsed.Failure(Position 4:1, found \"\")",
                    "TracedFailure(\"*/\",\"*/\",Parsed.Failure(Expected \"*/\":4:1, found \"\"))",
                    "Expected topLevel:1:1 / namespaces:1:1 / namespace:1:1, found \"\""},
        FailureCase{"unterminated comment after a lone #", "#/* open\tx\n",
                    "Parsed.Failure(Position 2:1, found \"\")",
                    "TracedFailure(\"*/\",\"*/\",Parsed.Failure(Expected \"*/\":2:1, found \"\"))",
                    "Expected topLevel:1:1 / preNamespaceIgnore:1:1, found \"\""},
        FailureCase{
            "found text: escapes, at most ten characters",
            "namespace A { Str NAME(\"A\");\n&\tb\\c\"d\re\x01"
            "fghij }",
            "Parsed.Failure(Position 2:1, found \"&\\tb\\\\c\\\"d\\re\\u0001\")",
            "TracedFailure((\";\" | \"#include\" | \"}\"),(\";\" | (&(elementUri) ~ elementUriSeq | include) "
            "| "
            "\"}\"),Parsed.Failure(Expected \"}\":2:1, found \"&\\tb\\\\c\\\"d\\re\\u0001\"))",
            "Expected topLevel:1:1 / namespaces:1:1 / namespace:1:1, found \"&\\tb\\\\c\\\"d\\re\\u0001\""}),
    [](const auto& info) {
      // Each replaced character gives one underscore, so "found text: escapes, at most ten
      // characters" has two of them after "text" and after "escapes".
      std::string n = info.param.what;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace orvalin::info
