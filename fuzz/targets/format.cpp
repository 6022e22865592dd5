// The formatter on whatever parses: its text must parse again, keep every
// comment byte for byte and every non-blank character of descriptions and
// test code in order, and format to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "FuzzCommon.h"
#include "core/cutil/Text.h"
#include "core/dsl/OrvalinSource.h"
#include "core/format/Prettify.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/Parser.h"

using namespace orvalin;

namespace {

// What one formatting pass reads and writes: comments and kept come from the tree of the pass's
// input, text is the output. When parsed is false the other fields stay empty.
struct Formatted {
  bool parsed = false;
  std::string text;
  std::vector<std::string> comments;  // "#" to the end of its line, trimmed
  std::string kept;                   // descriptions and test code, blanks left out
};

// Gathers the addresses of the test-code tokens, by which collectKept recognises them; they hold
// only while the tree lives.
void collectCodeTokens(const ast::Node& node, std::vector<const ast::Terminal*>& out) {
  if (auto* tc = ast::as<ast::TestCode>(&node)) out.push_back(&tc->code);
  node.forEachChild([&](const ast::Node& child) { collectCodeTokens(child, out); });
}

// Drops bytes up to 0x20, so "a b\n" gives "ab". Without the cast, a signed char would make UTF-8
// bytes from 0x80 up negative and drop them too.
std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return out;
}

// What the formatter must keep of a tree, in source order.
void collectKept(const ast::OrvalinTopLevel& top, Formatted& f) {
  std::vector<const ast::Terminal*> code;
  collectCodeTokens(*top.missionElem, code);
  std::vector<std::tuple<int32_t, int, std::string>> comments, kept;
  // The side breaks ties at equal offsets: white space before a token (0) sorts ahead of white
  // space after one (1).
  auto commentsIn = [&](std::string_view ws, int32_t at, int side) {
    for (const std::string& line : cutil::splitLines(ws)) {
      size_t hash = line.find('#');
      if (hash != std::string::npos) comments.emplace_back(at, side, cutil::controlTrim(line.substr(hash)));
    }
  };
  ast::forEachToken(*top.missionElem, [&](const ast::Terminal& t) {
    if (std::find(code.begin(), code.end(), &t) != code.end()) {
      kept.emplace_back(
          t.index(), 0,
          withoutBlanks(std::string(t.preWs()) + std::string(t.lexeme()) + std::string(t.postWs())));
      // Test code is compared whole, surrounding white space included, so a '#' in it must not
      // count as a comment as well.
      return;
    }
    std::string_view lex = t.lexeme();
    if (lex.rfind("'''", 0) == 0 || lex.rfind("\"\"\"", 0) == 0)
      kept.emplace_back(t.index(), 0, withoutBlanks(cutil::unquoteTriple(lex)));
    commentsIn(t.preWs(), t.index(), 0);
    commentsIn(t.postWs(), t.indexLim(), 1);
  });
  auto byPlace = [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  };
  // Two comment lines before a token at offset 40 share the key (40, 0); only a stable sort keeps
  // them in written order.
  std::stable_sort(comments.begin(), comments.end(), byPlace);
  std::stable_sort(kept.begin(), kept.end(), byPlace);
  for (auto& c : comments) f.comments.push_back(std::get<2>(c));
  for (const std::string& line : cutil::splitLines(top.endWs)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) f.comments.push_back(cutil::controlTrim(line.substr(hash)));
  }
  // The line break marks where each entry ends: "ab", "c" would otherwise equal "a", "bc".
  for (auto& k : kept) f.kept += std::get<2>(k) + "\n";
}

Formatted formatOnce(const std::string& text) {
  Formatted f;
  auto r = parser::parse(text);
  f.parsed = r.ok();
  if (!r.ok()) return f;
  collectKept(*r.value(), f);
  dsl::OrvalinSource source(text, "fuzz");
  f.text = format::Prettify::apply(source, *r.value(), false);
  return f;
}

std::string lines(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  parser::grammar();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Formatted once = formatOnce(text);
  if (!once.parsed) return 0;
  // The second pass reads the first one's output, so its comments and kept show what the first
  // pass preserved, while its text shows whether formatting again changes anything.
  const Formatted twice = formatOnce(once.text);
  if (!twice.parsed) fuzz::fail("the formatted text does not parse:\n" + once.text);
  if (twice.comments != once.comments)
    fuzz::fail("a comment changed:\n" + lines(once.comments) + "---\n" + lines(twice.comments));
  if (twice.kept != once.kept)
    fuzz::fail("a description or test code changed:\n" + once.kept + "---\n" + twice.kept);
  if (twice.text != once.text)
    fuzz::fail("a second pass changed the text:\n" + once.text + "\n---\n" + twice.text);
  return 0;
}
