#include "core/parsing/lexer/Ws.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

#include "core/parsing/lexer/Lx.h"
#include "core/parsing/peg/Lexical.h"
#include "core/parsing/peg/Token.h"

namespace orvalin::ws {

using peg::P;
using peg::Unit;
namespace lexical = peg::lexical;

// ---- the language of the text around tokens ---------------------------------
//
// Declared once as lexical patterns: each is the named engine rule that a
// trace runs and the one-loop scan of the quiet run (peg/Lexical.h).

namespace {

const auto& spacePattern() {
  static const auto p = lexical::text("space", lexical::OneOf(" \t\n"));
  return p;
}
const auto& spaces0Pattern() {
  static const auto p = lexical::text("spaces0", lexical::run(spacePattern(), 0));
  return p;
}
const auto& spaces1Pattern() {
  static const auto p = lexical::text("spaces1", lexical::run(spacePattern(), 1));
  return p;
}
const auto& nlPattern() {
  static const auto p = lexical::text("nl", lexical::Lit("\n"));
  return p;
}
const auto& nlSpaces0Pattern() {
  static const auto p = lexical::text("nlSpaces0", lexical::seq(lexical::Lit("\n"), spaces0Pattern()));
  return p;
}
const auto& endPattern() {
  static const auto p = lexical::text("end", lexical::AtEnd());
  return p;
}

// A comment body: everything up to the next line feed.
const lexical::UpTo& commentBody() {
  static const lexical::UpTo p('\n', "comment-body");
  return p;
}
const auto& comment0Pattern() {
  static const auto p = lexical::text("comment0", lexical::seq(lexical::Lit("#"), commentBody()));
  return p;
}

const auto& commentSpacesPattern() {
  static const auto p = lexical::text(
      "commentSpaces",
      lexical::seq(lexical::Lit("#"), commentBody(), lexical::alt(nlSpaces0Pattern(), endPattern())));
  return p;
}

/// The text before a token. Every piece consumes at least one character, so
/// the loop always ends.
auto makePreWs() { return lexical::many(lexical::alt(spaces1Pattern(), commentSpacesPattern())); }
// Asked before nearly every token: the check that it is built stays inline.
[[gnu::always_inline]] inline const auto& preWsPattern() {
  static const auto p = makePreWs();
  return p;
}

// Spaces and tabs after a token; the test reports "[ \t]".
const auto& blanks() {
  static const auto p = lexical::run(lexical::OneOf(" \t"), 0);
  return p;
}
// A line feed or the end of the input.
const auto& lineEnd() {
  static const auto p = lexical::alt(nlPattern(), endPattern());
  return p;
}
const auto& comment1Pattern() {
  static const auto p = lexical::text("comment1", lexical::seq(comment0Pattern(), lineEnd()));
  return p;
}
const auto& spacesAndEolOrEndPattern() {
  static const auto p = lexical::text("spacesAndEolOrEnd", lexical::seq(blanks(), lineEnd()));
  return p;
}
const auto& expectedPattern() {
  static const auto p = lexical::text("expected", lexical::seq(blanks(), comment1Pattern()));
  return p;
}

/// The text after a token.
auto makePostWs() {
  return lexical::alt(lexical::checked(spacesAndEolOrEndPattern()), lexical::checked(expectedPattern()),
                      lexical::Nothing());
}
// Asked after nearly every token.
[[gnu::always_inline]] inline const auto& postWsPattern() {
  static const auto p = makePostWs();
  return p;
}

inline size_t scanPostWs(std::string_view in, size_t pos) { return postWsPattern().scan(in, pos); }

/// `scanPostWs` in the quiet run of a parse, by hand: where the next token
/// follows on the same line, the spaces and tabs read here are all the text
/// before it (the next byte is no space, line feed or "#"), and that answer
/// goes into the parse's memo. The pattern's scan reads them once per
/// alternative and leaves the next token to read them again: on
/// bench_parse_mission (0.5 MB, callgrind) 348.0 M instructions against
/// 282.3 M with this step (279.7 M before the patterns). Tests compare the
/// two.
inline size_t scanPostWs(TokenMemo& m, std::string_view in, size_t pos) {
  size_t q = pos;
  while (q < in.size() && (in[q] == ' ' || in[q] == '\t')) ++q;
  if (q == in.size()) return q;
  if (in[q] == '\n') return q + 1;
  if (in[q] == '#') {
    const size_t nl = lexical::UpTo::endOf(in, q, '\n');
    return nl < in.size() ? nl + 1 : nl;
  }
  m.triviaFrom = pos;
  m.triviaTo = q;
  return pos;
}

}  // namespace

size_t skipTrivia(std::string_view in, size_t pos) { return preWsPattern().scan(in, pos); }

TokenMemo& newTokenMemo(const peg::Ctx& c) {
  TokenMemo& m = c.local<TokenMemo>();
  c.grammarState = &m;
  return m;
}

// ---- spaces, line ends and end of input --------------------------------------

const P<std::string>& space() { return spacePattern().text(); }
const P<std::string>& spaces0() { return spaces0Pattern().text(); }
const P<std::string>& spaces1() { return spaces1Pattern().text(); }
const P<std::string>& nl() { return nlPattern().text(); }
const P<std::string>& nlSpaces0() { return nlSpaces0Pattern().text(); }
const P<std::string>& end() { return endPattern().text(); }

// ---- text before a token and comments ----------------------------------------

const P<std::string>& comment0() { return comment0Pattern().text(); }
const P<std::string>& comment1() { return comment1Pattern().text(); }
const P<std::string>& commentSpaces() { return commentSpacesPattern().text(); }

// `preWs` and `postWS` put their pattern one rule level deeper.
const P<std::string>& preWs() {
  static const P<std::string> rule = peg::named("preWs", peg::named("", lexical::scanned(preWsPattern())));
  return rule;
}

// ---- text after a token ------------------------------------------------------

const P<std::string>& spacesAndEolOrEnd() { return spacesAndEolOrEndPattern().text(); }
const P<std::string>& expected() { return expectedPattern().text(); }

const P<std::string>& postWS() {
  static const P<std::string> rule = peg::named("postWS", peg::named("", lexical::scanned(postWsPattern())));
  return rule;
}

// ---- token builders ----------------------------------------------------------

namespace {

/// The Orvalin side of the engine's tokens (peg/Token.h).
struct Tokens {
  using Token = ast::Terminal;
  static const P<std::string>& before() { return preWs(); }
  static const P<std::string>& after() { return postWS(); }
  static const P<std::string>& wordChar() { return lx::idChar(); }
  static Token make(std::string&& pre, int32_t index, std::string&& lexeme, std::string&& post) {
    return ast::Terminal(pre, index, lexeme, post);
  }
  using State = TokenMemo;
  static State& state(const peg::Ctx& c) { return tokenMemo(c); }
  static size_t skipBefore(State& m, std::string_view in, size_t pos) { return skipTrivia(m, in, pos); }
  static size_t skipBeforeText(std::string_view in, size_t pos) { return skipTrivia(in, pos); }
  static size_t afterEnd(State& m, std::string_view in, size_t pos) { return scanPostWs(m, in, pos); }
  static size_t afterEndText(std::string_view in, size_t pos) { return scanPostWs(in, pos); }

  /// Whether the whole text of the parse lives as long as the tree being
  /// built (asked once per parse): its tokens are then views of it.
  [[gnu::always_inline]] static bool viewsKept(State& m, const peg::Ctx& c) {
    if (m.textKept < 0) [[unlikely]] {
      const ast::ArenaScope* scope = ast::ArenaScope::current();
      m.textKept = scope != nullptr && scope->keeps(c.input()) ? 1 : 0;
    }
    return m.textKept == 1;
  }

  /// The token's Terminal; `value` is the lexeme rule's value where it may
  /// differ from the text read.
  [[gnu::noinline]] static void build(const peg::Ctx& c, std::string_view in, size_t start, size_t at,
                                      size_t tokEnd, size_t postEnd, std::optional<std::string_view> value,
                                      ast::Terminal* out) {
    const std::string_view around = in.substr(start, postEnd - start);
    const ast::ArenaScope* scope = ast::ArenaScope::current();
    // A token as written stays a view of the source; one whose lexeme
    // differs from what was written (a decoded string) is copied whole.
    const std::string_view read = in.substr(at, tokEnd - at);
    if (scope != nullptr && scope->keeps(around) && (!value || *value == read)) {
      out->assign(around, at - start, tokEnd - at, c.utf16At(at));
    } else {
      *out = ast::Terminal(in.substr(start, at - start), c.utf16At(at), value ? *value : read,
                           in.substr(tokEnd, postEnd - tokEnd));
    }
  }

  /// A traced re-run's token, logged for the nesting failure's message.
  static void noteRead(const peg::Ctx& c, size_t at, const std::string* word, bool punctuation) {
    std::vector<TokenLog::Read>& read = c.local<TokenLog>().read;
    while (!read.empty() && read.back().at >= at) read.pop_back();
    read.push_back({at, word, punctuation});
  }
};

}  // namespace

P<ast::Terminal> terminal(const P<std::string>& rule) {
  return peg::token<Tokens>("terminal", peg::Lexeme::Rule, rule, {});
}

P<ast::Terminal> punctuation(std::string_view text, std::string ruleName) {
  return peg::punctuation<Tokens>("terminal", text, std::move(ruleName));
}

P<ast::Terminal> keyword(std::string_view word) {
  return peg::token<Tokens>("keyword", peg::Lexeme::Word, {}, word);
}

}  // namespace orvalin::ws
