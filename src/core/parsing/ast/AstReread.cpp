#include "core/parsing/ast/AstReread.h"

#include <algorithm>
#include <vector>

namespace orvalin::ast {

namespace {

struct Fault {
  std::string what;
};

// Walks the tokens in source order over the text.
struct Reread {
  std::string_view text;
  size_t pos = 0;     // bytes of the text accounted for
  int32_t pos16 = 0;  // the same in UTF-16 code units

  void take(std::string_view piece, const char* what) {
    if (text.substr(pos, piece.size()) != piece)
      throw Fault{std::string(what) + " does not re-read the text at byte " + std::to_string(pos)};
    pos += piece.size();
    pos16 += core::utf16Length(piece);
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

  void check(const Terminal& t) {
    take(t.preWs(), "a token's preWs");
    if (t.index() != pos16)
      throw Fault{"token " + t.toString() + " at offset " + std::to_string(t.index()) +
                  ", but the text before it ends at " + std::to_string(pos16)};
    takeLexeme(t.lexeme());
    take(t.postWs(), "a token's postWs");
  }
};

}  // namespace

std::optional<std::string> rereadFault(const OrvalinTopLevel& root, std::string_view text) {
  // Only the mission element: the root's insert list repeats nodes of it.
  // Fields are not in source order everywhere (the clauses of a call may come
  // in any order), so the tokens are sorted.
  std::vector<const Terminal*> tokens;
  if (root.missionElem) forEachToken(*root.missionElem, [&](const Terminal& t) { tokens.push_back(&t); });
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const Terminal* a, const Terminal* b) { return a->index() < b->index(); });
  Reread rr{text};
  try {
    for (const Terminal* t : tokens) rr.check(*t);
    rr.take(root.endWs, "the root's endWs");
  } catch (const Fault& f) {
    return f.what;
  }
  if (rr.pos != text.size())
    return "the tokens re-read " + std::to_string(rr.pos) + " of " + std::to_string(text.size()) + " bytes";
  return std::nullopt;
}

}  // namespace orvalin::ast
