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
// `preWs` and `postWS` read the quiet first run of a parse with one-loop
// scanners and only the traced re-run through their component rules; both
// take the same text.
//
// Expected items these rules leave at a failure offset (as the engine renders
// them): "[ \t\n]" (a space character), "[ \t]" (space or tab after a token),
// "\"\\n\"" (line feed), "\"#\"" (comment start), "end-of-input".
#include <string>
#include <string_view>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::ws {

/// The offset after the whitespace and comments at `pos`: what a token's
/// `preWs` takes there.
size_t skipTrivia(std::string_view text, size_t pos);
/// `skipTrivia` over the text of the parse in `c`. Guards, choices and the
/// tokens they try ask at one offset again and again: the last answer is
/// kept in the parse's memo.
inline size_t skipTrivia(const peg::Ctx& c, size_t pos) {
  if (pos == c.memoFrom) return c.memoTo;
  const size_t to = skipTrivia(c.input(), pos);
  c.memoFrom = pos;
  c.memoTo = to;
  return to;
}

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

/// "terminal" around punctuation: `rule` reads `text` ignoring ASCII letter
/// case and yields the text it read (the grammar's `ov(text)`); the same
/// token as `terminal(rule)`, read in the quiet run without running `rule`.
peg::P<ast::Terminal> punctuation(std::string_view text, const peg::P<std::string>& rule);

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

/// A run of a character class as a repetition of the one-character `test`
/// (at least `min`, 0 or 1): the bulk goes through one tight loop over `spec`,
/// and `test` is still tried once where the run stops, so the items a
/// repetition of `test` would leave there (e.g. "[a-z]", "[0-9]") are the same.
peg::P<peg::Unit> runOf(std::string_view spec, const peg::P<peg::Unit>& test, int min);

}  // namespace orvalin::ws
