// Over every sample source: the formatted text parses to the same tree
// (token texts and record kinds, with what the formatter normalises
// normalised), keeps every comment in order, and formats to itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FormatCorpus.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin::formattest {
namespace {

std::vector<Source> corpus() {
  std::vector<Source> all;
  for (const char* dir : {"testdata/missions", "testdata/grammar", "testdata/cases/format", "fuzz/seeds"}) {
    if (!std::filesystem::exists(std::string(ORVALIN_SOURCE_DIR) + "/" + dir)) continue;
    for (auto& s : sourcesBelow(dir)) all.push_back(std::move(s));
  }
  return all;
}

TEST(FormatCorpus, FormattingKeepsTheTreeAndEveryCommentAndIsStable) {
  const auto sources = corpus();
  ASSERT_GE(sources.size(), 10u);
  for (const auto& s : sources) {
    SCOPED_TRACE(s.path);
    auto original = parser::parse(s.text);
    if (!original.ok()) continue;  // fixtures of syntax errors
    const std::string once = formatText(s.text, false);
    auto formatted = parser::parse(once);
    ASSERT_TRUE(formatted.ok()) << "formatted text does not parse:\n" << once;
    EXPECT_EQ(shape(*formatted.value()), shape(*original.value()));
    EXPECT_EQ(comments(*original.value()), commentsOfText(s.text)) << "the tree lost a comment";
    EXPECT_EQ(comments(*formatted.value()), comments(*original.value()));
    EXPECT_EQ(formatText(once, false), once) << "a second pass changed the text";
    const std::string simplified = formatText(s.text, true);
    EXPECT_EQ(formatText(simplified, true), simplified);
  }
}

// The canonical texts that the format cases expect `prettify -u` to write
// are canonical: formatting one gives it back unchanged.
TEST(FormatCorpus, ExpectedFormatCaseTextsFormatToThemselves) {
  const std::string marker = "--- file m.orvalin (";
  size_t checked = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(ORVALIN_SOURCE_DIR) + "/testdata/cases/format")) {
    if (e.path().extension() != ".expected") continue;
    SCOPED_TRACE(e.path().string());
    std::ifstream in(e.path(), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = expected.find(marker);
    if (at == std::string::npos) continue;  // a source the run left as it was
    const size_t count = std::stoul(expected.substr(at + marker.size()));
    const std::string text = expected.substr(expected.find('\n', at) + 1, count);
    EXPECT_EQ(formatText(text, true), text);
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace orvalin::formattest
