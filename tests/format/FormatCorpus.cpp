/*
 * Reduces a parsed source to two plain lists, its shape and its comments, so that a text and its
 * formatted form can be compared with ordinary equality. The shape comes from a walk over the tree
 * in child order. The tree's comments are collected token by token, ordered by offset, and
 * followed by those after the last token. A separate scan of the raw text collects comments
 * without the parser, as a check on what the tree kept; both routes leave out test code.
 */
#include "FormatCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "core/cutil/Text.h"
#include "core/dsl/OrvalinSource.h"
#include "core/format/Prettify.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin::formattest {

namespace fs = std::filesystem;
using namespace orvalin::ast;

std::vector<Source> sourcesBelow(const std::string& dir) {
  std::vector<Source> out;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ORVALIN_SOURCE_DIR) / dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".orvalin") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back({fs::relative(e.path(), ORVALIN_SOURCE_DIR).string(), ss.str()});
  }
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return out;
}

std::string formatText(const std::string& text, bool simplify) {
  auto r = parser::parse(text);
  if (!r.ok()) {
    // ASSERT macros need a void function, so the failure is recorded and an empty text returned.
    ADD_FAILURE() << "does not parse:\n" << text;
    return {};
  }
  dsl::OrvalinSource source(text, "x");
  return format::Prettify::apply(source, *r.value(), simplify);
}

namespace {

// Changes ASCII letters only, so the bytes of UTF-8 characters stay as they are whatever the
// locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isDescription(std::string_view lexeme) {
  return lexeme.rfind("'''", 0) == 0 || lexeme.rfind("\"\"\"", 0) == 0;
}

void collectShape(const Node& node, std::vector<std::string>& out) {
  if (auto* t = dynamic_cast<const Terminal*>(&node)) {
    out.push_back(isDescription(t->lexeme()) ? format::Prettify::doDescription(t->lexeme())
                                             : lower(t->lexeme()));
    return;
  }
  out.push_back(std::string(node.kindName()));
  if (auto* tc = dynamic_cast<const TestCode*>(&node)) {
    // Blanks around the code belong to it, so all three parts are joined before normalising. The
    // return keeps the raw code token from being listed as well.
    out.push_back(cutil::controlTrim(cutil::formatFreeContents(
        std::string(tc->code.preWs()) + std::string(tc->code.lexeme()) + std::string(tc->code.postWs()))));
    return;
  }
  node.forEachChild([&](const Node& child) { collectShape(child, out); });
}

// (offset, 0 before the token / 1 after it, text)
using Found = std::tuple<int32_t, int, std::string>;

// Takes at most one comment per line, from the first '#'. Comments of one whitespace run all get
// the same offset and side.
void commentsIn(std::string_view ws, int32_t at, int side, std::vector<Found>& out) {
  for (const std::string& line : cutil::splitLines(ws)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) out.emplace_back(at, side, cutil::controlTrim(line.substr(hash)));
  }
}

// The code token of a test-code block: its surroundings are code, not comments.
void collectCodeTokens(const Node& node, std::vector<const Terminal*>& out) {
  if (auto* tc = dynamic_cast<const TestCode*>(&node)) out.push_back(&tc->code);
  node.forEachChild([&](const Node& child) { collectCodeTokens(child, out); });
}

void collectComments(const Node& node, std::vector<Found>& out) {
  std::vector<const Terminal*> code;
  collectCodeTokens(node, code);
  forEachToken(node, [&](const Terminal& t) {
    // Compared by address, so only the code token itself is skipped and not another token with
    // equal text.
    if (std::find(code.begin(), code.end(), &t) != code.end()) return;
    commentsIn(t.preWs(), t.index(), 0, out);
    commentsIn(t.postWs(), t.indexLim(), 1, out);
  });
}

}  // namespace

std::vector<std::string> shape(const OrvalinTopLevel& top) {
  std::vector<std::string> out;
  collectShape(*top.missionElem, out);
  return out;
}

std::vector<std::string> comments(const OrvalinTopLevel& top) {
  std::vector<Found> found;
  collectComments(*top.missionElem, found);
  // Must be stable: two comments in one run have equal keys, and only their order of insertion
  // keeps them in source order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::get<2>(f));
  for (const std::string& line : cutil::splitLines(top.endWs)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) out.push_back(cutil::controlTrim(line.substr(hash)));
  }
  return out;
}

std::vector<std::string> commentsOfText(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  // With no closing delimiter, the scan moves to the end of the text.
  auto skipPast = [&](std::string_view close) {
    size_t end = text.find(close, i);
    i = end == std::string::npos ? text.size() : end + close.size();
  };
  while (i < text.size()) {
    // Tested before the single quote, or three double quotes would read as an empty string and the
    // start of another.
    if (text.compare(i, 3, "'''") == 0 || text.compare(i, 3, "\"\"\"") == 0) {
      std::string close = text.substr(i, 3);
      i += 3;
      skipPast(close);
    } else if (text.compare(i, 3, "{{{") == 0) {
      i += 3;
      skipPast("}}}");
    } else if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
      // Steps over the closing quote or the line break that ended the string; a backslash skips
      // two characters, so an escaped quote does not end it.
      ++i;
    } else if (text[i] == '#') {
      size_t eol = text.find('\n', i);
      if (eol == std::string::npos) eol = text.size();
      out.push_back(cutil::controlTrim(std::string_view(text).substr(i, eol - i)));
      i = eol;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace orvalin::formattest
