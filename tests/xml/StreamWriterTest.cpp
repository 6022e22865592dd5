// The one-pass writer against the element writers: for every source, the
// same document or the same error. The goldens hold few deep or odd shapes,
// so the cases below add the ones where writing in one pass could differ:
// depth, multi-line free text, blank lines, test code, margins, macros.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GeneratorTestUtil.h"
#include "core/parsing/Parser.h"
#include "core/xml/Orvalin2Xml.h"
#include "core/xml/XmlStreamWriter.h"

namespace orvalin::xml {
namespace {

namespace fs = std::filesystem;

// The document, or the error with everything a caller reads of it.
std::string outcome(const std::function<std::string()>& generate) {
  try {
    return "XML\n" + generate();
  } catch (const GenerationError& e) {
    return "GenerationError " + e.errCode() + ": " + e.what() + " at " +
           (e.index() ? std::to_string(*e.index()) : "-") + " bytes " + e.offendingBytes();
  }
}

struct StringSink final : XmlSink {
  std::string text;
  // Takes the strings handed over, giving back one of scratch, as a file
  // writer in the background does.
  bool takes = false;
  std::string spare = std::string(70, '#');
  void write(std::string_view t) override { text += t; }
  void handOver(std::string& buffer, size_t n) override {
    if (!takes) return XmlSink::handOver(buffer, n);
    text.append(buffer, 0, n);
    buffer.swap(spare);
  }
  void restart() override { text.clear(); }
};

// Compares both ways of writing `source`, and the document written to a sink
// in pieces of every size; true when the one-pass writer took it.
bool sameBothWays(const std::string& source, const std::string& what) {
  auto parsed = parser::parse(source);
  if (!parsed.ok()) {
    ADD_FAILURE() << what << ": " << parsed.failure().msg();
    return false;
  }
  const ast::OrvalinTopLevel& top = *parsed.value();
  xmltest::annotateDefined(top);
  for (bool banner : {true, false}) {
    const std::string inMemory = outcome([&] { return Orvalin2Xml::apply(top, banner); });
    EXPECT_EQ(inMemory, outcome([&] { return Orvalin2Xml::applyPieceByPiece(top, banner); }))
        << what;
    for (size_t flushBytes : {size_t(1), size_t(100), size_t(1) << 20}) {
      for (bool takes : {false, true}) {
        EXPECT_EQ(inMemory, outcome([&] {
                    StringSink sink;
                    sink.takes = takes;
                    Orvalin2Xml::applyTo(top, banner, sink, flushBytes);
                    return sink.text;
                  }))
            << what << " (flushed every " << flushBytes << " bytes" << (takes ? ", buffers taken)" : ")");
      }
    }
  }
  return XmlStreamWriter::write(top, true).has_value();
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(StreamWriter, SameAsElementWritersOnEveryCorpusSource) {
  xmltest::usePackagedUnits();
  int parsed = 0;
  for (const char* dir : {"testdata", "fuzz/seeds/orvalin"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ORVALIN_SOURCE_DIR) / dir)) {
      if (!e.is_regular_file() || e.path().extension() != ".orvalin") continue;
      const std::string text = readFile(e.path());
      if (!parser::parse(text).ok()) continue;  // syntax cases
      ++parsed;
      sameBothWays(text, e.path().string());
    }
  }
  EXPECT_GT(parsed, 50);
}

std::string nested(int depth, const std::string& inner) {
  std::string s = inner;
  for (int i = depth; i > 0; --i)
    s = "# level " + std::to_string(i) + "   \n# second line\naggregate a" + std::to_string(i) +
        " {\n'''Level " + std::to_string(i) + "\n  indented   \n\n  | kept\n'''\nrun in sequence\n" +
        s + "\n}\n";
  return s;
}

TEST(StreamWriter, SameAsElementWritersOnShapesTheGoldensLack) {
  xmltest::usePackagedUnits();
  struct Case {
    const char* name;
    std::string source;
    bool onePass;  ///< written by the one-pass writer (not left to the element writers)
  };
  const Case cases[] = {
      {"deep nesting with multi-line descriptions and comments",
       "mission Demo {\n" + nested(40, "syslog \"deep\"\nassign in sequence x = (a + b) * c") + "}\n",
       true},
      {"strings with trailing blanks",
       "mission Demo {\naggregate a {\nrun in sequence\nsyslog \"one  \" + x ~ m + \"  \"\n"
       "behavior B:C { run in sequence set p = \"s  \" }\n}\n}\n",
       true},
      {"test code at depth", "mission Demo {\naggregate a {\ntest_code {{{\n  x = 1;   \n\n}}}\n"
                             "run in sequence\naggregate b { test_code valgrind {{{ y }}} run in parallel }\n}\n}\n",
       true},
      {"empty bodies everywhere",
       "mission Demo {\naggregate a { run in parallel timeout duration = P1M { } }\n"
       "aggregate b { run in sequence timeout duration = P1M { aggregate c { run in parallel } } }\n}\n",
       true},
      {"aggregate root", "# top\naggregate Top {\n'''T'''\nrun in sequence\nsyslog \"x\"\n}\n", true},
      {"empty mission", "mission Demo {\n}\n", true},
      {"macro with nested macro names its aggregate after the inner one",
       "mission Demo {\nmacro $i = 1 .. 2 {\naggregate Leg$i {\nrun in parallel\n"
       "macro $j = 5 .. 6 { aggregate In$j { run in parallel syslog \"s\" } }\n}\n}\n}\n",
       false},
      {"macro index read by settings and changed by the ending clause",
       "mission Demo {\nmacro $i = 1 .. 2 {\naggregate Leg {\nrun in parallel\n"
       "behavior B:C {\nrun in sequence\ntimeout duration = P1M {\n"
       "macro $j = 7 .. 8 { aggregate In$j { run in parallel } }\n}\nset p = $i count\n}\n}\n}\n}\n",
       true},
      {"a comment line starting with a margin mark",
       "mission Demo {\naggregate a {\n# one\n#   | two\nrun in sequence\nsyslog \"x\"\n}\n}\n", false},
      {"a string holding a margin mark", "mission Demo {\nsyslog \"a | b\"\n}\n", false},
      {"descriptions holding margin marks stay one pass",
       "mission Demo {\naggregate a {\n'''\n  | one\n  || two\n'''\nrun in sequence\n}\n}\n", true},
      {"a character XML cannot carry", "mission Demo {\nsyslog \"a\x01b\"\n}\n", false},
      {"non-ASCII text", "mission Demo {\n# Ålesund   \n'''Sjø – ü'''\nsyslog \"ø\"\n}\n", true},
      {"test code with dashes", "mission Demo {\ntest_code {{{ a -- b }}}\n}\n", false},
      {"units written in turn that the writer keeps in one slot",
       "mission Demo {\nassign in sequence a = 1 bar + 2 decibel + 3 bar + 4 hertz + 5 second + 6 hertz\n"
       "assign in sequence b = 1 volt * 2 count * 3 volt * 4 % * 5 farad * 6 percent * 7 %\n}\n",
       true},
      {"operators written as words",
       "mission Demo {\nassign in sequence a = (1 m and 2 s) or d / 2 none mod 3 none > abs (b) "
       "and not isNaN (c)\n}\n",
       true},
      {"indented deeper than a run of blanks",
       "mission Demo {\n" + nested(12, "assign in sequence x = (a + b) * c") + "}\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(sameBothWays(c.source, c.name), c.onePass) << c.name;
}

// The compare of short names, at every length of its loads and with a
// difference at every place.
TEST(StreamWriter, SameTextComparesEveryCharacter) {
  for (size_t n = 0; n < 40; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i % 26);
    SCOPED_TRACE(n);
    EXPECT_TRUE(sameText(a, std::string(a)));
    EXPECT_FALSE(sameText(a, a + "x"));
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'Z';
      EXPECT_FALSE(sameText(a, b)) << at;
    }
  }
}

// The checks the one pass leans on instead of scanning the document, at
// every place in their eight-byte blocks.
TEST(StreamWriter, CharacterAndNameChecks) {
  for (size_t at = 0; at < 20; ++at) {
    const std::string pad(at, 'a');
    SCOPED_TRACE(at);
    EXPECT_TRUE(Orvalin2Xml::xmlCarries(pad + "\t\n\r \x7F~" + pad));
    EXPECT_TRUE(Orvalin2Xml::xmlCarries(pad + "\xC3\xA9\xE2\x80\x93\xF0\x9F\x90\x9F" + pad));
    for (const char* bad : {"\x01", "\x1F", "\x0B", "\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80",
                            "\xEF\xBF\xBE"})
      EXPECT_FALSE(Orvalin2Xml::xmlCarries(pad + bad + pad)) << bad;
  }
  struct Name {
    std::string name;
    bool ok;
  };
  const Name names[] = {{"a", true},       {"_a.b-c9", true}, {"9a", false},    {"-a", false},
                        {".a", false},     {"a b", false},    {"a:b", false},   {"", false},
                        {"\xC3\xA9t\xC3\xA9", true},     {"a\xC3\xA9", true}, {"a\xC3", false},
                        {"\xCC\x80" "a", false}, {"a\xCC\x80", true}, {"a|b", false}};
  for (const Name& n : names) EXPECT_EQ(Orvalin2Xml::isNCName(n.name), n.ok) << n.name;
}

}  // namespace
}  // namespace orvalin::xml
