// The one-pass writer on every corpus source and on shapes the goldens lack
// (depth, multi-line free text, blank lines, test code, margin marks,
// macros, and every error): the same document or error in memory and
// through a sink in pieces of every size, XML that parses, and for the
// shapes the outcome kept in GeneratorShapes.expected (refreshed with
// ORVALIN_REFRESH_GOLDEN=1; review every change to it as code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "GeneratorTestUtil.h"
#include "core/parsing/grammar/Parser.h"
#include "core/xml/Orvalin2Xml.h"
#include "core/xml/XmlValidator.h"

namespace orvalin::xml {
namespace {

namespace fs = std::filesystem;

// The document, or the error with everything a caller reads of it.
std::string outcome(const std::function<std::string()>& generate) {
  // The first line tells the two outcomes apart: outcomeEveryWay looks for "XML\n" to know that it
  // holds a document. Since the error text includes code, message, index and bytes, comparing two
  // strings compares all of these at once.
  try {
    return "XML\n" + generate();
  } catch (const GenerationError& e) {
    return "GenerationError " + e.errCode() + ": " + e.what() + " at " +
           (e.index() ? std::to_string(*e.index()) : "-") + " bytes " + e.offendingBytes();
  }
}

// Gathers in text what the generator sends, by either of two routes: pieces copied by write, or
// whole buffers through handOver. With takes off, handOver falls back to the base class, so both
// behaviours run against the same expected text.
struct StringSink final : XmlSink {
  std::string text;
  // Takes the strings handed over, giving back one of scratch, as a file
  // writer in the background does.
  bool takes = false;
  // The filler makes the first buffer given back non-empty. A writer that took a returned buffer
  // for an empty one would let '#' characters into the document, and the comparison with the
  // in-memory text would fail.
  std::string spare = std::string(70, '#');
  void write(std::string_view t) override { text += t; }
  void handOver(std::string& buffer, size_t n) override {
    if (!takes) return XmlSink::handOver(buffer, n);
    // Only the first n bytes belong to the document. The swap then leaves the writer with the
    // previous spare, old contents included, while the buffer just taken becomes the spare for the
    // next call.
    text.append(buffer, 0, n);
    buffer.swap(spare);
  }
  // Whatever arrived before a restart is dropped, so text holds just the output written since the
  // last one.
  void restart() override { text.clear(); }
};

// The outcome of `source` without banner, after checking that it is the
// same with a banner but for the banner, again when written a second time,
// through a sink flushed at every size, and that a document parses.
std::string outcomeEveryWay(const std::string& source, const std::string& what) {
  // The tree is parsed and marked once and then shared by all runs below, so parsed has to outlive
  // top.
  auto parsed = parser::parse(source);
  if (!parsed.ok()) {
    ADD_FAILURE() << what << ": " << parsed.failure().msg();
    return "";
  }
  const ast::OrvalinTopLevel& top = *parsed.value();
  xmltest::annotateDefined(top);
  std::string plain;
  // Each pass generates the document twice in memory and six times through a sink (three sizes,
  // with and without taking buffers), which makes 16 runs for one source.
  for (bool banner : {false, true}) {
    const std::string inMemory = outcome([&] { return Orvalin2Xml::apply(top, banner); });
    // The second run on the same tree shows that writing leaves nothing behind, in the tree or in
    // the generator, that changes the next outcome.
    EXPECT_EQ(inMemory, outcome([&] { return Orvalin2Xml::apply(top, banner); })) << what;
    // A limit of 1 asks for a flush at the smallest possible step, 100 falls in the middle of
    // lines and elements, and 1048576 leaves a small document in one piece.
    for (size_t flushBytes : {size_t(1), size_t(100), size_t(1) << 20}) {
      for (bool takes : {false, true}) {
        // The sink is created inside the lambda, so each run starts with empty text and a fresh
        // spare. If the generator throws, the text received so far is discarded and the error
        // becomes the outcome, as in memory.
        EXPECT_EQ(inMemory, outcome([&] {
                    StringSink sink;
                    sink.takes = takes;
                    Orvalin2Xml::applyTo(top, banner, sink, flushBytes);
                    return sink.text;
                  }))
            << what << " (flushed every " << flushBytes << " bytes" << (takes ? ", buffers taken)" : ")");
      }
    }
    // Searching backwards from position 0 tests for a prefix. An error outcome has no document to
    // parse, and substr(4) removes the four characters of "XML\n" before the check.
    if (inMemory.rfind("XML\n", 0) == 0) {
      std::optional<std::string> problem = XmlValidator::namespaceProblem(inMemory.substr(4));
      EXPECT_FALSE(problem) << what << ": " << problem.value_or("");
    }
    if (!banner) plain = inMemory;
  }
  return plain;
}

// A file that cannot be opened yields an empty string and no error, which the shapes test relies
// on to notice missing expectations. Binary mode keeps carriage returns as they are.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(StreamWriter, EveryCorpusSourceEveryWay) {
  xmltest::usePackagedUnits();
  int parsed = 0;
  for (const char* dir : {"testdata", "fuzz/seeds/orvalin"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ORVALIN_SOURCE_DIR) / dir)) {
      if (!e.is_regular_file() || e.path().extension() != ".orvalin") continue;
      const std::string text = readFile(e.path());
      // A source that does not parse has no tree to write, and outcomeEveryWay would count it as a
      // failure, so it is skipped here.
      if (!parser::parse(text).ok()) continue;  // syntax cases
      ++parsed;
      // The returned text is not needed: what counts here is that the ways agree and that the
      // document parses, which the call checks itself.
      outcomeEveryWay(text, e.path().string());
    }
  }
  // Without this bound the test would pass after checking nothing, for instance if the parser
  // refused every source or the directories held none.
  EXPECT_GT(parsed, 50);
}

// Wraps inner in aggregates from the inside out. With depth 2 the first round builds a2 around
// inner and the second builds a1 around a2, so a1 is outermost; depth 0 returns inner unchanged.
// Every level carries trailing blanks, a second comment line, a blank line and a margin mark, so
// the generator meets them at each indentation.
std::string nested(int depth, const std::string& inner) {
  std::string s = inner;
  for (int i = depth; i > 0; --i)
    s = "# level " + std::to_string(i) + "   \n# second line\naggregate a" + std::to_string(i) +
        " {\n'''Level " + std::to_string(i) + "\n  indented   \n\n  | kept\n'''\nrun in sequence\n" + s +
        "\n}\n";
  return s;
}

TEST(StreamWriter, ShapesTheGoldensLack) {
  xmltest::usePackagedUnits();
  struct Case {
    const char* name;
    std::string source;
  };
  // The name is also the key of the case in the expected file, so names must be unique and hold no
  // line break, and renaming one calls for a refresh. The range 0 .. 2147483647 in some sources
  // spans 2147483648 values, one more than a signed 32-bit integer can hold, and no such source
  // may be expanded in full.
  const Case cases[] = {
      {"deep nesting with multi-line descriptions and comments",
       "mission Demo {\n" + nested(40, "syslog \"deep\"\nassign in sequence x = (a + b) * c") + "}\n"},
      {"strings with trailing blanks",
       "mission Demo {\naggregate a {\nrun in sequence\nsyslog \"one  \" + x ~ m + \"  \"\n"
       "behavior B:C { run in sequence set p = \"s  \" }\n}\n}\n"},
      {"test code at depth",
       "mission Demo {\naggregate a {\ntest_code {{{\n  x = 1;   \n\n}}}\n"
       "run in sequence\naggregate b { test_code valgrind {{{ y }}} run in parallel }\n}\n}\n"},
      {"empty bodies everywhere",
       "mission Demo {\naggregate a { run in parallel timeout duration = P1M { } }\n"
       "aggregate b { run in sequence timeout duration = P1M { aggregate c { run in parallel } } }\n}\n"},
      {"aggregate root", "# top\naggregate Top {\n'''T'''\nrun in sequence\nsyslog \"x\"\n}\n"},
      {"empty mission", "mission Demo {\n}\n"},
      {"macro with nested macro names its aggregate after the inner one",
       "mission Demo {\nmacro $i = 1 .. 2 {\naggregate Leg$i {\nrun in parallel\n"
       "macro $j = 5 .. 6 { aggregate In$j { run in parallel syslog \"s\" } }\n}\n}\n}\n"},
      {"macro name after an empty inner macro and one in a timeout",
       "mission Demo {\nmacro $i = 1 .. 2 {\naggregate Leg$i {\nrun in parallel\n"
       "timeout duration = P1M { macro $k = 3 .. 4 { aggregate T$k { run in parallel } } }\n"
       "macro $j = 9 .. 8 { aggregate In$j { run in parallel } }\n}\n}\n}\n"},
      {"macro index read by settings and changed by the ending clause",
       "mission Demo {\nmacro $i = 1 .. 2 {\naggregate Leg {\nrun in parallel\n"
       "behavior B:C {\nrun in sequence\ntimeout duration = P1M {\n"
       "macro $j = 7 .. 8 { aggregate In$j { run in parallel } }\n}\nset p = $i count\n}\n}\n}\n}\n"},
      {"a comment line starting with a margin mark",
       "mission Demo {\naggregate a {\n# one\n#   | two\nrun in sequence\nsyslog \"x\"\n}\n}\n"},
      {"comment lines with margin marks at every depth and in every element",
       "#   | head\n#  || two\nmission Demo {\n# a\n#  | b\n#  ||| c\n#  |  | d\n"
       "aggregate a {\n# e\n#   | f\n#  |||| g\n'''D'''\nrun when ('''w'''\n# x\n#  | y\n#  |||| z\n"
       " a > 1 m)\ntimeout duration = P1M {\n# t\n#  | u\n#  ||||| v\n syslog \"x\" }\n"
       "behavior B:C {\n# p\n#  |||| q\n'''D'''\n# r\n#  ||||| s\nrun while (b)\nset p = 1 count\n}\n"
       "readData {\n# k\n#  ||||| l\n'''E'''\nbreak if ('''F'''\n# m\n#  |||||| n\n c)\nid.x\n}\n"
       "insert Other {\n# o\n#  |||| o2\n redefineArg x = 1 m\n}\n"
       "call refId = \"R\"\n# c\n#  ||| c2\n'''C'''\n"
       "assign when (\n# aw\n#  ||||| aw2\n q) r = 2 m\n"
       "sendData service = bulk (\n# sd\n#  |||| sd2\n s.t ~ m)\n}\n}\n"},
      {"aggregate root with margin marks",
       "# top\n#  || t2\naggregate Top {\n# a\n#  ||| b\nrun in sequence\nsyslog \"x\"\n}\n"},
      {"a string holding a margin mark", "mission Demo {\nsyslog \"a | b\"\n}\n"},
      {"strings with margin marks",
       "mission Demo {\nsyslog \"| a\" + \"|| b\"\naggregate a {\nrun in sequence\n"
       "behavior B:C { run in sequence set p = \"| t\" }\n}\n}\n"},
      {"descriptions holding margin marks",
       "mission Demo {\naggregate a {\n'''\n  | one\n  || two\n'''\nrun in sequence\n}\n}\n"},
      {"strings with line breaks and tabs",
       "mission Demo {\nsyslog \"a  \\n  |b\\r\"\ncall id = \"x\\ty\\n\" refId = \"r\"\n}\n"},
      {"a character XML cannot carry", "mission Demo {\nsyslog \"a\x01b\"\n}\n"},
      {"characters XML cannot carry in comments, descriptions and test code",
       "# h\x02\nmission Demo {\ntest_code {{{ a\x03 }}}\n'''D\x04'''\n# c\x05\nsyslog \"x\"\n}\n"},
      {"a character XML cannot carry that the final pass removes",
       "mission Demo {\n# one\x0b\n# two\x0c  \n# three \x0b\nsyslog \"a\"\n}\n"},
      {"the first character XML cannot carry is reported",
       "mission Demo {\nsyslog \"\xff\"\nsyslog \"\x01\"\n}\n"},
      {"a character XML cannot carry before an element name XML cannot carry",
       "mission Demo {\nsyslog \"\x01\"\nsendData service = bulk (Na$v:Gps.latitude ~ m)\n}\n"},
      {"a margin mark removing a character XML cannot carry",
       "mission Demo {\n# a\n# \x01| b\nsyslog \"x\"\n}\n"},
      {"non-ASCII text", "mission Demo {\n# Ålesund   \n'''Sjø – ü'''\nsyslog \"ø\"\n}\n"},
      {"test code with dashes", "mission Demo {\ntest_code {{{ a -- b }}}\n}\n"},
      {"test code with margin marks and carriage returns",
       "mission Demo {\naggregate a {\ntest_code {{{\n| a\n  |b\r| c\r\n}}}\nrun in sequence\n}\n}\n"},
      {"test code alone in a mission", "mission Demo {\ntest_code {{{\nx\n}}}\n}\n"},
      {"macro of too many iterations",
       "mission Demo {\nmacro $i = 0 .. 2147483647 { aggregate Leg$i { run in parallel } }\n}\n"},
      {"an array assigned to a custom URI",
       "mission Demo {\nassign in parallel customUri \"u\" = [1 m, 2 m]\n}\n"},
      {"an array without declared bounds", "mission Demo {\nassign in parallel u = [1 m, 2 m]\n}\n"},
      {"an inserted array without declared bounds",
       "mission Demo {\ninsert Other { redefineArg u = [1 m, 2 m] }\n}\n"},
      {"values that do not cover their declared indices",
       "mission Demo {\narguments { L [1 .. 3] = {1..3: [1 m, 2 m]} }\n}\n"},
      {"ranges wider than the declaration",
       "mission Demo {\narguments { L [0 .. 1] = {0..2147483647: 1 m, 5..6: 2 m} }\n}\n"},
      {"names XML cannot carry, the first in document order reported",
       "mission Demo {\nbehavior B:C {\nrun when (Na$v:x > 1 m)\ntimeout duration = P1M { syslog \"t\" + "
       "Y$z:w ~ m }\n"
       "set p$q = 1 count\n}\n}\n"},
      {"a name XML cannot carry in a setting",
       "mission Demo {\nbehavior B:C { run in sequence set p$q = 1 count }\n}\n"},
      {"a name XML cannot carry in the condition of an assign of an array",
       "mission Demo {\narguments { L [1 .. 2] = [1 m, 2 m] }\nassign when (Na$v:x > 1 m) L = [1 m]\n}\n"},
      {"a prefix the tree does not name, written after the text went to the sink",
       "mission Demo {\nbehavior B:C { run in sequence }\nsyslog \"" + std::string(300, 'x') +
           "\"\n"
           "behavior D:E { run in sequence }\n}\n"},
      {"units written in turn that the writer keeps in one slot",
       "mission Demo {\nassign in sequence a = 1 bar + 2 decibel + 3 bar + 4 hertz + 5 second + 6 hertz\n"
       "assign in sequence b = 1 volt * 2 count * 3 volt * 4 % * 5 farad * 6 percent * 7 %\n}\n"},
      {"operators written as words",
       "mission Demo {\nassign in sequence a = (1 m and 2 s) or d / 2 none mod 3 none > abs (b) "
       "and not isNaN (c)\n}\n"},
      {"indented deeper than a run of blanks",
       "mission Demo {\n" + nested(12, "assign in sequence x = (a + b) * c") + "}\n"},
  };
  // The expected outcomes: "=== <name>" lines, each followed by its
  // outcome and a line feed.
  const fs::path expectedFile = fs::path(ORVALIN_SOURCE_DIR) / "tests/xml/GeneratorShapes.expected";
  std::string actual;
  // The ways are compared while the text is gathered, so a disagreement between them fails the
  // test even in a run that refreshes the file.
  for (const Case& c : cases)
    actual += "=== " + std::string(c.name) + "\n" + outcomeEveryWay(c.source, c.name) + "\n";
  // Unset, empty and any value starting with '0' leave the file alone. A refresh returns before
  // the comparison, so such a run says nothing about whether the outcomes changed.
  if (const char* refresh = std::getenv("ORVALIN_REFRESH_GOLDEN"); refresh && *refresh && *refresh != '0') {
    std::ofstream(expectedFile, std::ios::binary) << actual;
    return;
  }
  const std::string expected = readFile(expectedFile);
  ASSERT_FALSE(expected.empty()) << expectedFile << " (run with ORVALIN_REFRESH_GOLDEN=1 to create it)";
  // Case by case, so that a difference names its case.
  auto sections = [](const std::string& text) {
    // For "=== a\nX\n=== b\nY\n" the first name ends at 5, the next heading is found from the line
    // feed at 7, and end becomes 8. The name is then "a" and its outcome "X\n", with the closing
    // line feed kept, and the loop goes on at 8.
    std::map<std::string, std::string> out;
    size_t at = text.find("=== ");
    while (at != std::string::npos) {
      const size_t nameEnd = text.find('\n', at);
      // A heading counts only at the start of a line, so "=== " inside a line of an outcome does
      // no harm, but an outcome with a line that begins with it would be split.
      size_t next = text.find("\n=== ", nameEnd);
      const size_t end = next == std::string::npos ? text.size() : next + 1;
      out[text.substr(at + 4, nameEnd - at - 4)] = text.substr(nameEnd + 1, end - nameEnd - 1);
      at = next == std::string::npos ? next : next + 1;
    }
    return out;
  };
  // Both texts go through the same splitting, so they are cut by the same rules and can be
  // compared section by section.
  const auto want = sections(expected), got = sections(actual);
  for (const Case& c : cases) {
    auto w = want.find(c.name);
    // A case added without a refresh stops the test here, before the iterator is dereferenced.
    ASSERT_NE(w, want.end()) << c.name << " is not in " << expectedFile;
    EXPECT_EQ(got.at(c.name), w->second) << c.name;
  }
  // Every case has been found in the file by now, so a difference in size means that the file
  // still holds a section whose case was removed or renamed.
  EXPECT_EQ(want.size(), got.size());
}

// The compare of short names, at every length of its loads and with a
// difference at every place.
TEST(StreamWriter, SameTextComparesEveryCharacter) {
  // The lengths 0 to 39 include the empty name and lengths that are no multiple of a load. Over
  // all of them the inner loop tries 780 single changes.
  for (size_t n = 0; n < 40; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
    SCOPED_TRACE(n);
    // The copy has its own storage, so equality must come from the characters and not from a
    // shared address.
    EXPECT_TRUE(sameText(a, std::string(a)));
    EXPECT_FALSE(sameText(a, a + "x"));
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      // The text is made of lowercase letters alone, so 'Z' differs at whichever place it lands.
      b[at] = 'Z';
      EXPECT_FALSE(sameText(a, b)) << at;
    }
  }
}

// The checks of characters and names, at every place in their blocks.
TEST(StreamWriter, CharacterAndNameChecks) {
  // The padding moves the tested bytes through the offsets 0 to 19, and the same padding follows
  // them. At 0 they also stand at the very end of the text.
  for (size_t at = 0; at < 20; ++at) {
    const std::string pad(at, 'a');
    SCOPED_TRACE(at);
    EXPECT_FALSE(Orvalin2Xml::forbiddenIn(pad + "\t\n\r \x7F~" + pad));
    // Characters of two, three and four bytes must pass at each offset, including those where one
    // block ends inside a character.
    EXPECT_FALSE(Orvalin2Xml::forbiddenIn(pad + "\xC3\xA9\xE2\x80\x93\xF0\x9F\x90\x9F" + pad));
    // Besides control characters these are a byte that UTF-8 does not use, a lead byte without its
    // continuation, an overlong form, a surrogate, and U+FFFE, which is well-formed UTF-8 but no
    // XML character.
    for (const char* bad :
         {"\x01", "\x1F", "\x0B", "\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xEF\xBF\xBE"}) {
      std::optional<GenerationError> e = Orvalin2Xml::forbiddenIn(pad + bad + pad);
      ASSERT_TRUE(e) << bad;
      // The report may be shorter than the bad sequence but must be its beginning: for C0 AF, both
      // C0 alone and the two bytes pass, while a byte of the padding fails.
      EXPECT_EQ(e->offendingBytes(), std::string(bad).substr(0, e->offendingBytes().size())) << bad;
    }
  }
  struct Name {
    std::string name;
    bool ok;
  };
  // Digits, hyphens, dots and combining marks may follow the first character but not start a name,
  // hence the pairs such as "a" with U+0300 behind and before it. That literal is split because
  // the letter a would otherwise be read as another digit of the hex escape.
  const Name names[] = {{"a", true},
                        {"_a.b-c9", true},
                        {"9a", false},
                        {"-a", false},
                        {".a", false},
                        {"a b", false},
                        {"a:b", false},
                        {"", false},
                        {"\xC3\xA9t\xC3\xA9", true},
                        {"a\xC3\xA9", true},
                        {"a\xC3", false},
                        {"\xCC\x80"
                         "a",
                         false},
                        {"a\xCC\x80", true},
                        {"a|b", false}};
  for (const Name& n : names) EXPECT_EQ(Orvalin2Xml::isNCName(n.name), n.ok) << n.name;
}

}  // namespace
}  // namespace orvalin::xml
