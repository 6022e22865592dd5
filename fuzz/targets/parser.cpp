// parser::parse on arbitrary text. A success must hold the whole text in its
// tokens (every character lies in one token's preWs, lexeme or postWs, or in
// the root's endWs, in order, each token at the offset where it stands; only
// array-literal commas are dropped, quoted strings have their escapes decoded
// and "nan" reads "NaN"); a failure's offset must lie inside the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCommon.h"
#include "core/SourceText.h"
#include "core/parsing/Ast.h"
#include "core/parsing/Parser.h"

using namespace orvalin;

namespace {

// Walks the tokens in source order over the text. The only tokens no node
// keeps are the separating commas of array literals (and the trailing comma
// of a ranged one): one "," with the whitespace around it may stand between
// two tokens.
struct Reread {
  std::string_view text;
  size_t pos = 0;     // bytes of the text accounted for
  int32_t pos16 = 0;  // the same in UTF-16 code units

  void take(std::string_view piece, const char* what) {
    if (text.substr(pos, piece.size()) != piece)
      fuzz::fail(std::string(what) + " does not re-read the text at byte " + std::to_string(pos));
    pos += piece.size();
    pos16 += core::utf16Length(piece);
  }

  // The dropped comma token: its whitespace and comments, one ",", and more
  // whitespace and comments, up to `end16`.
  void skipSeparator(int32_t end16) {
    size_t n = 0;
    while (pos + n < text.size() && pos16 + core::utf16Length(text.substr(pos, n)) < end16) ++n;
    const std::string_view gap = text.substr(pos, n);
    if (pos16 + core::utf16Length(gap) != end16) fuzz::fail("a token starts inside a character");
    int commas = 0;
    for (size_t i = 0; i < gap.size(); ++i) {
      const char ch = gap[i];
      if (ch == '#') {
        while (i < gap.size() && gap[i] != '\n') ++i;
      } else if (ch == ',') {
        ++commas;
      } else if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
        commas = 2;
      }
    }
    if (commas != 1)
      fuzz::fail("no token holds the text at byte " + std::to_string(pos) + ": \"" + std::string(gap) + "\"");
    pos += n;
    pos16 = end16;
  }

  // A token's text is the source as written, except that a quoted string has
  // its escapes decoded and the not-a-number word reads "NaN".
  void takeLexeme(std::string_view lexeme) {
    if (lexeme.size() >= 2 && lexeme.front() == '"' && pos < text.size() && text[pos] == '"') {
      std::string decoded = "\"";
      size_t i = pos + 1;
      while (i < text.size() && text[i] != '"') {
        const char* esc = "b\bt\tn\nf\fr\r''\\\\\"\"";
        const char* hit = nullptr;
        if (text[i] == '\\' && i + 1 < text.size())
          for (const char* e = esc; *e != 0; e += 2)
            if (*e == text[i + 1]) hit = e;
        if (hit != nullptr) {
          decoded += hit[1];
          i += 2;
        } else {
          decoded += text[i++];
        }
      }
      decoded += '"';
      ++i;
      // Else a token that merely starts with a quote (the code of a test_code
      // block): read as written below.
      if (decoded == lexeme) {
        pos16 += core::utf16Length(text.substr(pos, i - pos));
        pos = i;
        return;
      }
    }
    if (lexeme == "NaN" && text.size() - pos >= 3) {
      const std::string_view w = text.substr(pos, 3);
      if ((w[0] | 0x20) == 'n' && (w[1] | 0x20) == 'a' && (w[2] | 0x20) == 'n') {
        pos += 3;
        pos16 += 3;
        return;
      }
    }
    take(lexeme, "a token's lexeme");
  }

  void check(const ast::Terminal* t) {
    const int32_t start16 = t->index() - core::utf16Length(t->preWs());
    if (start16 > pos16) skipSeparator(start16);
    take(t->preWs(), "a token's preWs");
    if (t->index() != pos16)
      fuzz::fail("token " + t->toString() + " at offset " + std::to_string(t->index()) +
                 ", but the text before it ends at " + std::to_string(pos16));
    takeLexeme(t->lexeme());
    take(t->postWs(), "a token's postWs");
  }
};

// Every token of the tree. Fields are not in source order everywhere (the
// clauses of a call may come in any order), so the caller sorts them.
void collect(const ast::Node& n, std::vector<const ast::Terminal*>& out) {
  if (const auto* t = dynamic_cast<const ast::Terminal*>(&n)) {
    out.push_back(t);
    return;
  }
  n.forEachChild([&](const ast::Node& c) { collect(c, out); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  parser::grammar();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto source = std::make_shared<const core::SourceText>(std::string(text));
  const parser::ParseResult r = parser::parse(source);
  // The quiet run's shortcuts must change nothing.
  const parser::ParseResult composed = parser::parse(source, /*shortcuts=*/false);
  if (r.ok() != composed.ok() || r.index() != composed.index())
    fuzz::fail("the parse with shortcuts ends at " + std::to_string(r.index()) + (r.ok() ? " (ok)" : " (failed)") +
               ", without at " + std::to_string(composed.index()) + (composed.ok() ? " (ok)" : " (failed)"));
  if (r.ok() && !(*r.value() == *composed.value())) fuzz::fail("the parse with shortcuts built another tree");
  if (!r.ok() && r.failure().depthExceeded() != composed.failure().depthExceeded())
    fuzz::fail("only one of the parses with and without shortcuts hit the nesting bound");
  if (r.ok()) {
    const auto& root = r.value();
    if (!root) fuzz::fail("success without a root");
    Reread rr{text};
    // Only the mission element: the root's insert list repeats nodes of it.
    std::vector<const ast::Terminal*> tokens;
    if (root->missionElem) collect(*root->missionElem, tokens);
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const ast::Terminal* a, const ast::Terminal* b) { return a->index() < b->index(); });
    for (const ast::Terminal* t : tokens) rr.check(t);
    rr.take(root->endWs, "the root's endWs");
    if (rr.pos != text.size())
      fuzz::fail("the tokens re-read " + std::to_string(rr.pos) + " of " + std::to_string(text.size()) +
                 " bytes");
    if (r.index() != core::utf16Length(text)) fuzz::fail("success does not end at the end of the text");
  } else {
    const int32_t at = r.failure().index();
    if (at < 0 || at > core::utf16Length(text))
      fuzz::fail("failure offset " + std::to_string(at) + " outside the text");
    (void)r.failure().msg();
  }
  return 0;
}
