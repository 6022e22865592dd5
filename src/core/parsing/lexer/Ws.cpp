#include "core/parsing/lexer/Ws.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

#include "core/parsing/lexer/Lx.h"
#include "core/parsing/peg/Token.h"

namespace orvalin::ws {

using peg::P;
using peg::Unit;

namespace {

P<Unit> d(const P<std::string>& p) { return peg::drop(p); }

// Spaces and tabs after a token; the test reports "[ \t]".
const P<Unit>& blanks() {
  static const P<Unit> rule = runOf(" \t", peg::charIn(" \t"), 0);
  return rule;
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n'; }

size_t lineFeedOrEnd(std::string_view in, size_t pos) {
  const void* nl = std::memchr(in.data() + pos, '\n', in.size() - pos);
  return nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - in.data()) : in.size();
}

// A comment body: everything up to the next line feed. One scan, never fails,
// so comments of any length cost one pass and no recursion.
const P<Unit>& commentBody() {
  static const P<Unit> rule = peg::scan(
      [](std::string_view in, size_t pos) {
        return peg::ScanResult{peg::ScanResult::Match, lineFeedOrEnd(in, pos)};
      },
      "comment-body");
  return rule;
}

}  // namespace

// The text before and after a token is read around every token a grammar
// tries, often several times over at one offset. The first, quiet run of a
// parse reads it with these one-loop scanners; the traced re-run of a
// failure goes through the rules themselves on the failure's line and after
// it, for the expected items they leave. Both take exactly the same text
// (tests compare them).
size_t skipTrivia(std::string_view in, size_t p) {
  while (p < in.size()) {
    if (isSpaceByte(in[p])) {
      ++p;
    } else if (in[p] == '#') {
      p = lineFeedOrEnd(in, p);  // the line feed is taken as a space next
    } else {
      break;
    }
  }
  return p;
}

namespace {

constexpr size_t kAtToken = std::string_view::npos;

/// Where the blanks after a token end, given `q` after its spaces and tabs:
/// past the line feed or the comment that ends its line, or kAtToken where
/// the next token follows on the same line (the token then takes none).
inline size_t postWsEnd(std::string_view in, size_t q) {
  if (q == in.size()) return q;
  if (in[q] == '\n') return q + 1;
  if (in[q] == '#') {
    const size_t nl = lineFeedOrEnd(in, q);
    return nl < in.size() ? nl + 1 : nl;
  }
  return kAtToken;
}

inline size_t blanksEnd(std::string_view in, size_t q) {
  while (q < in.size() && (in[q] == ' ' || in[q] == '\t')) ++q;
  return q;
}

size_t scanPostWs(std::string_view in, size_t pos) {
  const size_t end = postWsEnd(in, blanksEnd(in, pos));
  return end == kAtToken ? pos : end;
}

/// `scanPostWs` in the quiet run. Where the blanks after a token end at the
/// next token on the same line, they are what the next token's `skipTrivia`
/// takes: that answer goes into the parse's memo.
inline size_t scanPostWs(TokenMemo& m, std::string_view in, size_t pos) {
  const size_t q = blanksEnd(in, pos);
  const size_t end = postWsEnd(in, q);
  if (end != kAtToken) return end;
  m.triviaFrom = pos;
  m.triviaTo = q;
  return pos;
}

/// `traced`, one rule level deeper, read in the quiet run by `scanner`, which
/// gives the end of the text it reads. The composed rules try nothing past
/// the end of its line, so a trace takes the scanner too on the lines before
/// the failure's.
P<std::string> scannedOr(size_t (*scanner)(std::string_view, size_t), const P<std::string>& traced) {
  return peg::named("", peg::shortcut(
                            traced,
                            [scanner](std::string_view in, size_t pos, std::string* out) {
                              const size_t end = scanner(in, pos);
                              if (out != nullptr) out->assign(in.data() + pos, end - pos);
                              return peg::QuickResult{peg::QuickResult::Match, end};
                            },
                            peg::detail::levelsOf(traced.node())));
}

}  // namespace

TokenMemo& newTokenMemo(const peg::Ctx& c) {
  TokenMemo& m = c.local<TokenMemo>();
  c.grammarState = &m;
  return m;
}

// ---- spaces, line ends and end of input --------------------------------------

const P<std::string>& space() {
  static const P<std::string> rule = peg::named("space", peg::capture(peg::charIn(" \t\n")));
  return rule;
}

const P<std::string>& spaces0() {
  static const P<std::string> rule = peg::named("spaces0", peg::capture(runOf(" \t\n", d(space()), 0)));
  return rule;
}

const P<std::string>& spaces1() {
  static const P<std::string> rule = peg::named("spaces1", peg::capture(runOf(" \t\n", d(space()), 1)));
  return rule;
}

const P<std::string>& nl() {
  static const P<std::string> rule = peg::named("nl", peg::capture(peg::lit("\n")));
  return rule;
}

const P<std::string>& nlSpaces0() {
  static const P<std::string> rule =
      peg::named("nlSpaces0", peg::capture(peg::seq(peg::lit("\n"), d(spaces0()))));
  return rule;
}

const P<std::string>& end() {
  static const P<std::string> rule = peg::named("end", peg::map(peg::end(), [] { return std::string(); }));
  return rule;
}

// ---- text before a token and comments ----------------------------------------

const P<std::string>& comment0() {
  static const P<std::string> rule =
      peg::named("comment0", peg::capture(peg::seq(peg::lit("#"), commentBody())));
  return rule;
}

const P<std::string>& comment1() {
  static const P<std::string> rule =
      peg::named("comment1", peg::capture(peg::seq(d(comment0()), peg::alt(d(nl()), d(end())))));
  return rule;
}

const P<std::string>& commentSpaces() {
  static const P<std::string> rule =
      peg::named("commentSpaces",
                 peg::capture(peg::seq(peg::lit("#"), commentBody(), peg::alt(d(nlSpaces0()), d(end())))));
  return rule;
}

const P<std::string>& preWs() {
  // Every piece consumes at least one character, so the loop always ends.
  static const P<std::string> rule = peg::named(
      "preWs", scannedOr(skipTrivia, peg::capture(peg::rep(peg::alt(d(spaces1()), d(commentSpaces()))))));
  return rule;
}

// ---- text after a token ------------------------------------------------------

const P<std::string>& spacesAndEolOrEnd() {
  static const P<std::string> rule =
      peg::named("spacesAndEolOrEnd", peg::capture(peg::seq(blanks(), peg::alt(d(nl()), d(end())))));
  return rule;
}

const P<std::string>& expected() {
  static const P<std::string> rule = peg::named("expected", peg::capture(peg::seq(blanks(), d(comment1()))));
  return rule;
}

const P<std::string>& postWS() {
  static const P<std::string> rule = peg::named(
      "postWS", scannedOr(scanPostWs,
                          peg::alt(peg::seq(peg::ahead(spacesAndEolOrEnd()), spacesAndEolOrEnd()),
                                   peg::seq(peg::ahead(expected()), expected()), peg::pure(std::string()))));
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

P<ast::Terminal> punctuation(std::string_view text, const P<std::string>& rule) {
  return peg::token<Tokens>("terminal", peg::Lexeme::Punct, rule, text);
}

P<ast::Terminal> keyword(std::string_view word) {
  return peg::token<Tokens>("keyword", peg::Lexeme::Word, {}, word);
}

P<Unit> runOf(std::string_view spec, const P<Unit>& test, int min) {
  if (min == 0) return peg::seq(peg::charsWhileIn(spec, 0), peg::opt(test));
  return peg::seq(test, peg::charsWhileIn(spec, 0), peg::opt(test));
}

}  // namespace orvalin::ws
