#pragma once
// Whitespace and comments around every token, and the two token builders.
//
// Whitespace in an Orvalin source is exactly space, tab and line feed; a line
// end is one line feed (a carriage return is an ordinary character, also at
// the end of a comment). A comment is "#" up to, not including, the next line
// feed.
//
// The text between two tokens is divided once: the first token's `postWs`
// takes the rest of its line through the line feed when that rest is only
// spaces and tabs, optionally followed by one comment; everything after that
// up to the next token is the next token's `preWs`. Every character of a
// source therefore lies in exactly one token, one whitespace field of a token,
// or the text after the last token (read with `preWs()` by the top rule).
//
// Every rule here is a named engine rule (the name in quotes shows in failure
// traces), built once and shared: call the functions freely while building a
// grammar; they hand out the same parser each time. None has a commit point,
// and none keeps state between calls. Every rule yields exactly the source
// text it consumed. Offsets (`Terminal::index`) count UTF-16 code units.
// The rules are declared once, as lexical patterns (peg/Lexical.h): the
// quiet first run of a parse reads `preWs` and `postWS` with the patterns'
// one-loop scans (a token's own read of the text after it keeps one step of
// its own, see Ws.cpp), and only the traced re-run through the rules.
//
// Expected items these rules leave at a failure offset (as the engine renders
// them): "[ \t\n]" (a space character), "[ \t]" (space or tab after a token),
// "\"\\n\"" (line feed), "\"#\"" (comment start), "end-of-input".
#include <string>
#include <string_view>
#include <vector>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::ws {

/// The offset after the whitespace and comments at `pos`: what a token's
/// `preWs` takes there.
size_t skipTrivia(std::string_view text, size_t pos);
/// What the token rules work out once and keep for the rest of one parse.
struct TokenMemo {
  /// The last offset `skipTrivia` was asked for and its answer: guards,
  /// choices and the tokens they try ask at one offset again and again.
  size_t triviaFrom = static_cast<size_t>(-1);
  size_t triviaTo = 0;
  /// Whether the whole text lives as long as the tree being built, so that
  /// tokens may be views of it (-1: not asked yet).
  signed char textKept = -1;
};
/// The memo of the parse in `c`, made on first use: it is the grammar's
/// state of the parse (`Ctx::grammarState`).
[[gnu::noinline]] TokenMemo& newTokenMemo(const peg::Ctx& c);
inline TokenMemo& tokenMemo(const peg::Ctx& c) {
  if (c.grammarState != nullptr) [[likely]]
    return *static_cast<TokenMemo*>(c.grammarState);
  return newTokenMemo(c);
}

/// `skipTrivia` over `text`, the text of a parse, through its memo `m`.
inline size_t skipTrivia(TokenMemo& m, std::string_view text, size_t pos) {
  if (pos == m.triviaFrom) return m.triviaTo;
  const size_t to = skipTrivia(text, pos);
  m.triviaFrom = pos;
  m.triviaTo = to;
  return to;
}
/// `skipTrivia` over the text of the parse in `c`, through its memo.
inline size_t skipTrivia(const peg::Ctx& c, size_t pos) { return skipTrivia(tokenMemo(c), c.input(), pos); }

/// The tokens a traced re-run read on its way, in text order: where one
/// begins, and its keyword or punctuation (null for a lexeme rule's token:
/// a name, a number, a string). A token read again after backtracking
/// replaces what was read from its offset on, so the log holds the tokens
/// of the way the parse is on.
struct TokenLog {
  struct Read {
    size_t at = 0;  // byte offset of the lexeme
    const std::string* word = nullptr;
    bool punctuation = false;
  };
  std::vector<Read> read;
};

/// The text between tokens, as the engine's shortcuts look past it.
struct Trivia {
  static size_t skip(const peg::Ctx& c, size_t pos) { return skipTrivia(c, pos); }
  static size_t skipText(std::string_view text, size_t pos) { return skipTrivia(text, pos); }
};

// ---- token builders ----------------------------------------------------------

/// "terminal": preWs, the start offset, `rule` (its value is the lexeme, taken
/// as it comes), postWS. Fails exactly where `rule` fails and adds no label of
/// its own; consumes nothing on failure. Build once per grammar, not per parse.
peg::P<ast::Terminal> terminal(const peg::P<std::string>& rule);

/// "terminal" around punctuation: the named rule `ruleName` reads `text`
/// ignoring ASCII letter case and yields the text as written; read in the
/// quiet run without running that rule.
peg::P<ast::Terminal> punctuation(std::string_view text, std::string ruleName);

/// "keyword": preWs, the start offset, `word` matched exactly (letter case
/// included), not followed by an identifier character (`lx::idChar`), postWS.
/// The lexeme is `word`. Fails at the word's offset with the word literalized
/// as expected item, or after the word (as "!idChar") when an identifier
/// character follows. "$", ":", "-" may follow a keyword directly.
peg::P<ast::Terminal> keyword(std::string_view word);

// ---- text before a token and comments ----------------------------------------

/// "preWs": zero or more pieces, each a `spaces1` run or a `commentSpaces`;
/// never fails. Blank lines, whole comment lines and indentation.
const peg::P<std::string>& preWs();
/// "commentSpaces": "#", the body, then `nlSpaces0` or the end of the input.
const peg::P<std::string>& commentSpaces();
/// "comment0": "#" and the body; the line feed stays.
const peg::P<std::string>& comment0();
/// "comment1": `comment0`, then one line feed or the end of the input.
const peg::P<std::string>& comment1();

// ---- text after a token ------------------------------------------------------

/// "postWS": `spacesAndEolOrEnd`, else `expected`, else the empty text; each of
/// the first two behind a positive look-ahead of itself. Never fails.
const peg::P<std::string>& postWS();
/// "spacesAndEolOrEnd": spaces and tabs, then a line feed or the end of input.
const peg::P<std::string>& spacesAndEolOrEnd();
/// "expected": spaces and tabs, then `comment1`.
const peg::P<std::string>& expected();

// ---- spaces, line ends and end of input --------------------------------------

/// "space": one of space, tab, line feed. Label "[ \t\n]".
const peg::P<std::string>& space();
/// "spaces0": zero or more space characters; never fails.
const peg::P<std::string>& spaces0();
/// "spaces1": one or more space characters.
const peg::P<std::string>& spaces1();
/// "nl": one line feed. Label "\"\\n\"".
const peg::P<std::string>& nl();
/// "nlSpaces0": one line feed, then `spaces0`.
const peg::P<std::string>& nlSpaces0();
/// "end": the end of the input, yielding the empty text. Label "end-of-input".
const peg::P<std::string>& end();

}  // namespace orvalin::ws
