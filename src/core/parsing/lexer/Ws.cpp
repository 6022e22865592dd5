#include "core/parsing/lexer/Ws.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

#include "core/parsing/lexer/Lx.h"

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
inline size_t scanPostWs(const peg::Ctx& c, size_t pos) {
  const std::string_view in = c.input();
  const size_t q = blanksEnd(in, pos);
  const size_t end = postWsEnd(in, q);
  if (end != kAtToken) return end;
  c.memoFrom = pos;
  c.memoTo = q;
  return pos;
}

template <class F> P<std::string> scanned(F scanner) {
  return peg::capture(peg::scan(
      [scanner](std::string_view in, size_t pos) {
        return peg::ScanResult{peg::ScanResult::Match, scanner(in, pos)};
      },
      "scan"));
}

// `scanner` gives the end of the text the composed rules read there; they try
// nothing past the end of its line, so a trace reads the text quietly too on
// the lines before the failure's (a token it wraps runs as composed there).
// Either way one rule level deeper.
template <class F> struct QuietOrTracedNode final : peg::detail::Node<std::string> {
  F scanner;
  P<std::string> quiet;
  P<std::string> traced;
  int levels;  // the rule levels `traced` nests, this one's included
  QuietOrTracedNode(F s, P<std::string> t)
      : scanner(s),
        quiet(scanned(s)),
        traced(std::move(t)),
        levels(1 + peg::detail::levelsOf(traced.node())) {}
  bool run(peg::Ctx& c, std::string* out) const override {
    const P<std::string>* next = &traced;
    if (c.quick(levels) || (c.traceMayQuick(levels) &&
                            c.quickBefore(levels, std::max(c.bytePos(), scanner(c.input(), c.bytePos())))))
      next = &quiet;
    if (++c.depth > c.maxDepth) throw peg::detail::DepthExceeded{c.pos};
    if (c.v != nullptr) c.v->deepest = std::max(c.v->deepest, c.depth);
    const bool ok = next->node()->run(c, out);
    --c.depth;
    return ok;
  }
  void describe(std::string&, peg::detail::Depth, bool&) const override {}
  peg::detail::First first(peg::detail::FirstWalk& w) const override {
    peg::detail::First f = traced.node()->first(w);
    f.levels = std::min(peg::detail::kUnknownLevels, f.levels + 1);
    return f;
  }
};
template <class F> P<std::string> quietOrTraced(F scanner, P<std::string> traced) {
  return P<std::string>(std::make_shared<QuietOrTracedNode<F>>(scanner, std::move(traced)));
}

}  // namespace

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
  static const P<std::string> rule =
      peg::named("preWs", quietOrTraced(static_cast<size_t (*)(std::string_view, size_t)>(skipTrivia),
                                        peg::capture(peg::rep(peg::alt(d(spaces1()), d(commentSpaces()))))));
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
      "postWS",
      quietOrTraced(static_cast<size_t (*)(std::string_view, size_t)>(scanPostWs),
                    peg::alt(peg::seq(peg::ahead(spacesAndEolOrEnd()), spacesAndEolOrEnd()),
                             peg::seq(peg::ahead(expected()), expected()), peg::pure(std::string()))));
  return rule;
}

// ---- token builders ----------------------------------------------------------

namespace {

ast::Terminal makeTerminal(std::string&& pre, int32_t index, std::string&& lexeme, std::string&& post) {
  return ast::Terminal(pre, index, lexeme, post);
}

/// What decides a token's lexeme.
enum class Lexeme {
  Rule,    // the value of `rule` (it may differ from the text it read)
  AsRead,  // `rule`, whose value is always the text it read
  Word,    // the keyword `word`, not followed by an identifier character
  Punct,   // `word` ignoring ASCII letter case (`rule` is the same as a rule)
};

char lowerAscii(char b) { return b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b; }

// Whether the `n` bytes at `a` and `b` are equal, compared in a few wide
// loads (the last ones overlapping) rather than byte by byte: keywords are
// tried at nearly every offset, and most are longer than a few bytes.
template <class W> bool sameWide(const char* a, const char* b) {
  W x;
  W y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t k = 0; k + 8 < n; k += 8)
      if (!sameWide<uint64_t>(a + k, b + k)) return false;
    return sameWide<uint64_t>(a + n - 8, b + n - 8);
  }
  if (n >= 4) return sameWide<uint32_t>(a, b) && sameWide<uint32_t>(a + n - 4, b + n - 4);
  if (n >= 2) return sameWide<uint16_t>(a, b) && sameWide<uint16_t>(a + n - 2, b + n - 2);
  return n == 0 || *a == *b;
}

// Tokens are tried at nearly every offset, most of them in vain. The quiet
// run reads a token in one node: the whitespace before it is scanned once
// and copied only when the token matched, and the Terminal is built in
// place. It takes the same text and fails at the same offset as the
// composed rule; near the nesting bound, and in the traced re-run from the
// failure's line on (for its expected items), the composed rule runs instead.
struct TokenNode final : peg::detail::Node<ast::Terminal> {
  Lexeme kind = Lexeme::Rule;
  P<std::string> rule;                    // null for a keyword
  lx::QuietStep step = nullptr;           // the quiet step of the rule, if it has one
  lx::ValueIsText valueIsText = nullptr;  // for a Rule: when its value is the text read
  std::string word;                       // the keyword or punctuation (lower case)
  P<ast::Terminal> composed;              // the same token as the rules above spell it
  int levels = 0;                         // the rule levels `composed` nests

  bool run(peg::Ctx& c, ast::Terminal* out) const override {
    const std::string_view in = c.input();
    const size_t start = c.pos;
    if (c.quick(levels)) return runQuiet(c, out);
    if (!c.traceMayQuick(levels)) return composed.node()->run(c, out);
    // A trace reads the token here too where the text before it ends on a
    // line before the failure's; the lexeme rule decides for itself.
    const size_t at = skipTrivia(in, start);
    if (!c.quickBefore(levels, at)) return composed.node()->run(c, out);
    c.pos = at;
    std::string lexeme;
    if (rule) {
      if (!rule.node()->run(c, out != nullptr ? &lexeme : nullptr)) return false;
    } else {
      if (!matchWord(c, in, at)) return false;
    }
    const size_t tokEnd = c.pos;
    size_t postEnd = 0;
    if (!c.quickBefore(levels, tokEnd)) {
      // A lexeme that ran onto the failure's line (a block over several
      // lines): the text after it as the composed token reads it.
      if (!postWS().node()->run(c, nullptr)) return false;
      postEnd = c.pos;
    } else {
      postEnd = scanPostWs(in, tokEnd);
    }
    if (out != nullptr)
      build(c, in, start, at, tokEnd, postEnd,
            rule && kind == Lexeme::Rule ? std::optional<std::string_view>(lexeme) : std::nullopt, out);
    c.pos = postEnd;
    return true;
  }

  /// The quiet run (`c.quick(levels)` holds).
  bool runQuiet(peg::Ctx& c, ast::Terminal* out) const {
    switch (kind) {
      case Lexeme::Word:
        return runQuietAs<Lexeme::Word>(c, out);
      case Lexeme::Punct:
        return runQuietAs<Lexeme::Punct>(c, out);
      case Lexeme::AsRead:
        return runQuietAs<Lexeme::AsRead>(c, out);
      case Lexeme::Rule:
        break;
    }
    return runQuietRule(c, out);
  }

  template <Lexeme K> bool runQuietAs(peg::Ctx& c, ast::Terminal* out) const {
    const std::string_view in = c.input();
    const size_t start = c.pos;
    const size_t at = skipTrivia(c, start);
    c.pos = at;
    if constexpr (K == Lexeme::Word) {
      if (!matchWord(c, in, at)) return false;
    } else if constexpr (K == Lexeme::Punct) {
      // What `ov` reads: the text compared ignoring ASCII letter case.
      const size_t n = word.size();
      if (in.size() - at < n) return false;
      for (size_t k = 0; k < n; ++k)
        if (lowerAscii(in[at + k]) != word[k]) return false;
      c.pos = at + n;
    } else {
      // The lexeme rule's own quiet step, called directly where it has one.
      const peg::QuickResult r =
          step != nullptr ? step(in, at, nullptr) : peg::QuickResult{peg::QuickResult::Defer, at};
      if (r.kind == peg::QuickResult::Defer) {
        if (!rule.node()->run(c, nullptr)) return false;
      } else {
        c.pos = r.pos;
        if (r.kind != peg::QuickResult::Match) return false;
      }
    }
    return endQuiet(c, start, at, c.pos, out);
  }

  /// The token of the quiet run whose lexeme, the text from `at` to
  /// `tokEnd`, is what was read: the text after it, the Terminal.
  [[gnu::always_inline]] static bool endQuiet(peg::Ctx& c, size_t start, size_t at, size_t tokEnd,
                                              ast::Terminal* out) {
    const std::string_view in = c.input();
    const size_t postEnd = scanPostWs(c, tokEnd);
    if (out != nullptr) {
      const std::string_view around(in.data() + start, postEnd - start);
      if (textIsKept(c)) {
        out->assign(around, at - start, tokEnd - at, c.utf16At(at));
      } else {
        build(c, in, start, at, tokEnd, postEnd, std::nullopt, out);
      }
    }
    c.pos = postEnd;
    return true;
  }

  /// `runQuiet` of a lexeme rule whose value may differ from what it read.
  bool runQuietRule(peg::Ctx& c, ast::Terminal* out) const {
    const size_t start = c.pos;
    const size_t at = skipTrivia(c, start);
    c.pos = at;
    if (step != nullptr) {
      // Most values are the text read: then the step alone reads the token.
      const peg::QuickResult r = step(c.input(), at, nullptr);
      if (r.kind == peg::QuickResult::NoMatch) {
        c.pos = r.pos;
        return false;
      }
      if (r.kind == peg::QuickResult::Match && valueIsText(c.input().substr(at, r.pos - at)))
        return endQuiet(c, start, at, r.pos, out);
    }
    std::string lexeme;
    if (!rule.node()->run(c, out != nullptr ? &lexeme : nullptr)) return false;
    const size_t tokEnd = c.pos;
    const size_t postEnd = scanPostWs(c, tokEnd);
    if (out != nullptr) build(c, c.input(), start, at, tokEnd, postEnd, lexeme, out);
    c.pos = postEnd;
    return true;
  }

  /// Whether the whole text of the parse lives as long as the tree being
  /// built (asked once per parse): its tokens are then views of it.
  static bool textIsKept(const peg::Ctx& c) {
    if (c.grammarFact < 0) {
      const ast::ArenaScope* scope = ast::ArenaScope::current();
      c.grammarFact = scope != nullptr && scope->keeps(c.input()) ? 1 : 0;
    }
    return c.grammarFact == 1;
  }

  /// The keyword at `at`, not followed by an identifier character; a failure
  /// is at the word, or after it when an identifier character follows.
  bool matchWord(peg::Ctx& c, std::string_view in, size_t at) const {
    const size_t n = word.size();
    if (in.size() - at < n || !sameBytes(in.data() + at, word.data(), n)) return false;
    const size_t after = at + n;
    c.pos = after;
    return after >= in.size() || !lx::isIdCharByte(in[after]);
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

  void describe(std::string& out, peg::detail::Depth depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
  /// The composed token's levels; its bytes are those its lexeme begins
  /// with, after the text before it.
  peg::detail::First first(peg::detail::FirstWalk& w) const override {
    peg::detail::First f = composed.node()->first(w);
    peg::detail::First lexeme;
    if (rule) {
      lexeme = rule.node()->first(w);
    } else {
      lexeme.bytes.set(static_cast<unsigned char>(word[0]));
    }
    f.bytes = lexeme.bytes;
    f.empty = lexeme.empty;
    return f;
  }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    if (kind != Lexeme::Word) return false;
    out.push_back(&word);
    return true;
  }
};

// A token as the rule "terminal" or "keyword" around a TokenNode; the quiet
// run goes to the TokenNode directly, where the rule level could not reach
// the nesting bound and a failure records nothing.
template <Lexeme K> struct NamedTokenNode final : peg::detail::StandInNode<ast::Terminal> {
  std::shared_ptr<const TokenNode> token;
  int levels = 0;  // the rule levels of `composed`, kept here: asked before every token

  bool run(peg::Ctx& c, ast::Terminal* out) const override {
    if (c.quick(levels)) {
      if constexpr (K == Lexeme::Rule) {
        return token->runQuietRule(c, out);
      } else {
        return token->runQuietAs<K>(c, out);
      }
    }
    return composed.node()->run(c, out);
  }
};

template <Lexeme K> P<ast::Terminal> namedToken(const char* name, std::shared_ptr<TokenNode> t) {
  auto n = std::make_shared<NamedTokenNode<K>>();
  n->composed = peg::named(name, P<ast::Terminal>(t));
  n->levels = t->levels + 1;
  n->token = std::move(t);
  return P<ast::Terminal>(std::move(n));
}

P<ast::Terminal> token(const char* name, Lexeme kind, P<std::string> rule, std::string_view word,
                       P<ast::Terminal> composed) {
  auto t = std::make_shared<TokenNode>();
  t->kind = kind;
  if (kind == Lexeme::Rule) t->valueIsText = lx::valueIsTextTest(rule);
  if (kind == Lexeme::AsRead || t->valueIsText != nullptr) t->step = lx::quietStep(rule);
  t->rule = std::move(rule);
  if (kind == Lexeme::Punct) {
    for (char ch : word) t->word.push_back(lowerAscii(ch));
  } else {
    t->word = std::string(word);
  }
  t->composed = std::move(composed);
  t->levels = peg::detail::levelsOf(t->composed.node());
  switch (kind) {
    case Lexeme::Word:
      return namedToken<Lexeme::Word>(name, std::move(t));
    case Lexeme::Punct:
      return namedToken<Lexeme::Punct>(name, std::move(t));
    case Lexeme::AsRead:
      return namedToken<Lexeme::AsRead>(name, std::move(t));
    case Lexeme::Rule:
      break;
  }
  return namedToken<Lexeme::Rule>(name, std::move(t));
}

P<ast::Terminal> composedToken(const P<std::string>& rule) {
  return peg::map(peg::seq(preWs(), peg::index(), rule, postWS()), makeTerminal);
}

}  // namespace

P<ast::Terminal> terminal(const P<std::string>& rule) {
  return token("terminal", lx::yieldsItsText(rule) ? Lexeme::AsRead : Lexeme::Rule, rule, {},
               composedToken(rule));
}

P<ast::Terminal> punctuation(std::string_view text, const P<std::string>& rule) {
  return token("terminal", Lexeme::Punct, rule, text, composedToken(rule));
}

P<ast::Terminal> keyword(std::string_view word) {
  return token("keyword", Lexeme::Word, {}, word,
               peg::map(peg::seq(preWs(), peg::index(), peg::capture(peg::lit(word)),
                                 peg::notAhead(lx::idChar()), postWS()),
                        makeTerminal));
}

P<Unit> runOf(std::string_view spec, const P<Unit>& test, int min) {
  if (min == 0) return peg::seq(peg::charsWhileIn(spec, 0), peg::opt(test));
  return peg::seq(test, peg::charsWhileIn(spec, 0), peg::opt(test));
}

}  // namespace orvalin::ws
