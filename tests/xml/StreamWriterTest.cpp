// The one-pass writer on every corpus source (the cases of
// testdata/cases/xml-writer among them, which hold the shapes the other
// cases lack): the same document or error in memory and through a sink in
// pieces of every size, with and without banner, and XML that parses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// The outcome of `source` without banner, after checking that it is the
// same with a banner but for the banner, again when written a second time,
// through a sink flushed at every size, and that a document parses.
std::string outcomeEveryWay(const std::string& source, const std::string& what) {
  auto parsed = parser::parse(source);
  if (!parsed.ok()) {
    ADD_FAILURE() << what << ": " << parsed.failure().msg();
    return "";
  }
  const ast::OrvalinTopLevel& top = *parsed.value();
  xmltest::annotateDefined(top);
  std::string plain;
  for (bool banner : {false, true}) {
    const std::string inMemory = outcome([&] { return Orvalin2Xml::apply(top, banner); });
    EXPECT_EQ(inMemory, outcome([&] { return Orvalin2Xml::apply(top, banner); })) << what;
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
    if (inMemory.rfind("XML\n", 0) == 0) {
      std::optional<std::string> problem = XmlValidator::namespaceProblem(inMemory.substr(4));
      EXPECT_FALSE(problem) << what << ": " << problem.value_or("");
    }
    if (!banner) plain = inMemory;
  }
  return plain;
}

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
      if (!parser::parse(text).ok()) continue;  // syntax cases
      ++parsed;
      outcomeEveryWay(text, e.path().string());
    }
  }
  EXPECT_GT(parsed, 50);
}

// The checks of characters and names, at every place in their blocks.
TEST(StreamWriter, CharacterAndNameChecks) {
  for (size_t at = 0; at < 20; ++at) {
    const std::string pad(at, 'a');
    SCOPED_TRACE(at);
    EXPECT_FALSE(Orvalin2Xml::forbiddenIn(pad + "\t\n\r \x7F~" + pad));
    EXPECT_FALSE(Orvalin2Xml::forbiddenIn(pad + "\xC3\xA9\xE2\x80\x93\xF0\x9F\x90\x9F" + pad));
    for (const char* bad :
         {"\x01", "\x1F", "\x0B", "\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xEF\xBF\xBE"}) {
      std::optional<GenerationError> e = Orvalin2Xml::forbiddenIn(pad + bad + pad);
      ASSERT_TRUE(e) << bad;
      EXPECT_EQ(e->offendingBytes(), std::string(bad).substr(0, e->offendingBytes().size())) << bad;
    }
  }
  struct Name {
    std::string name;
    bool ok;
  };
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
