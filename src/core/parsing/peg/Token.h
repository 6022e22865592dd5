#pragma once
// A grammar's token as one node: the text before it, its lexeme and the
// text after it, built from the rules that spell them.
//
// Tokens are tried at nearly every offset, most of them in vain. The quiet
// run reads a token in one node: the text before it is scanned once and
// copied only when the token matched, and the value is built in place. It
// takes the same text and fails at the same offset as the composed rule
//   before, index(), lexeme, after
// (for a keyword the lexeme is the word, not followed by a word character);
// near the nesting bound, and in the traced re-run from the failure's line
// on (for its expected items), the composed rule runs instead.
//
// `G` is the grammar's side of its tokens, a type with
//   using Token = ...;  // with assign(around, preLen, lexLen, index16): a view
//   static const P<std::string>& before();    // the text before a token
//   static const P<std::string>& after();     // the text after a token
//   static const P<std::string>& wordChar();  // what may not follow a keyword
//   static Token make(std::string&& before, int32_t index, std::string&& lexeme, std::string&& after);
//   using State = ...;                  // what one parse's tokens keep (a memo)
//   static State& state(const Ctx& c);  // this parse's, asked once per token
//   static size_t skipBefore(State& s, std::string_view text, size_t pos);  // where `before` ends
//   static size_t skipBeforeText(std::string_view text, size_t pos);
//   static size_t afterEnd(State& s, std::string_view text, size_t pos);    // where `after` ends
//   static size_t afterEndText(std::string_view text, size_t pos);
//   static bool viewsKept(State& s, const Ctx& c);  // the text outlives the values built
//   static void build(const Ctx& c, std::string_view in, size_t start, size_t at, size_t tokEnd,
//                     size_t postEnd, std::optional<std::string_view> value, Token* out);
//   static void noteRead(const Ctx& c, size_t at, const std::string* word, bool punctuation);
// `afterEnd` and `afterEndText` must end where `after` ends, `skipBefore`
// and `skipBeforeText` where `before` ends; `noteRead` hears of every token a
// traced re-run reads (its word for a keyword or punctuation, else null).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cutil/Text.h"
#include "core/parsing/peg/Lexeme.h"
#include "core/parsing/peg/Peg.h"
#include "core/source/ByteScan.h"

namespace orvalin::peg {

/// What decides a token's lexeme.
enum class Lexeme {
  Rule,    // the value of the lexeme rule (it may differ from the text it read)
  AsRead,  // the lexeme rule, whose value is always the text it read (its `QuietLexeme` says so)
  Word,    // the keyword, not followed by a word character
  Punct,   // the word ignoring ASCII letter case (the lexeme rule reads the same)
};

namespace detail {

template <class G> struct TokenNode final : Node<typename G::Token> {
  using Token = typename G::Token;
  Lexeme kind = Lexeme::Rule;
  P<std::string> rule;                     // null for a keyword
  const QuietLexeme* quietSide = nullptr;  // the quiet side of the rule, if it has one
  std::string word;                        // the keyword or punctuation (lower case)
  std::array<bool, 256> wordByte{};        // what `G::wordChar` may begin with
  P<Token> composed;                       // the token as the rules spell it
  int levels = 0;                          // the rule levels `composed` nests

  bool run(Ctx& c, Token* out) const override {
    if (c.quick(levels)) return runQuiet(c, out);
    const size_t start = c.pos;
    if (!runComposedOrTraced(c, out)) return false;
    if (c.verbose())
      G::noteRead(c, G::skipBeforeText(c.input(), start), hasWord() ? &word : nullptr, kind == Lexeme::Punct);
    return true;
  }

  bool hasWord() const { return kind == Lexeme::Word || kind == Lexeme::Punct; }

  bool runComposedOrTraced(Ctx& c, Token* out) const {
    const std::string_view in = c.input();
    const size_t start = c.pos;
    if (!c.traceMayQuick(levels)) return composed.node()->run(c, out);
    // A trace reads the token here too where the text before it ends on a
    // line before the failure's; the lexeme rule decides for itself.
    const size_t at = G::skipBeforeText(in, start);
    if (!c.quickBefore(levels, at)) return composed.node()->run(c, out);
    c.pos = at;
    std::string lexeme;
    if (kind == Lexeme::Punct) {
      // The word is what its rule reads.
      if (!matchPunct(c, in, at)) return false;
    } else if (rule) {
      if (!rule.node()->run(c, out != nullptr ? &lexeme : nullptr)) return false;
    } else {
      if (!matchWord(c, in, at)) return false;
    }
    const size_t tokEnd = c.pos;
    size_t postEnd = 0;
    if (!c.quickBefore(levels, tokEnd)) {
      // A lexeme that ran onto the failure's line (a block over several
      // lines): the text after it as the composed token reads it.
      if (!G::after().node()->run(c, nullptr)) return false;
      postEnd = c.pos;
    } else {
      postEnd = G::afterEndText(in, tokEnd);
    }
    if (out != nullptr)
      G::build(c, in, start, at, tokEnd, postEnd,
               rule && kind == Lexeme::Rule ? std::optional<std::string_view>(lexeme) : std::nullopt, out);
    c.pos = postEnd;
    return true;
  }

  /// The quiet run (`c.quick(levels)` holds).
  bool runQuiet(Ctx& c, Token* out) const {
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

  template <Lexeme K> bool runQuietAs(Ctx& c, Token* out) const {
    const std::string_view in = c.input();
    typename G::State& st = G::state(c);
    const size_t start = c.pos;
    const size_t at = G::skipBefore(st, in, start);
    c.pos = at;
    if constexpr (K == Lexeme::Word) {
      if (!matchWord(c, in, at)) return false;
    } else if constexpr (K == Lexeme::Punct) {
      if (!matchPunct(c, in, at)) return false;
    } else {
      // The lexeme rule's own quiet step, called directly where it has one.
      bool asRead = true;
      const QuickResult r = quietSide != nullptr ? quietSide->quiet(in, at, nullptr, asRead)
                                                 : QuickResult{QuickResult::Defer, at};
      if (r.kind == QuickResult::Defer) {
        if (!rule.node()->run(c, nullptr)) return false;
      } else {
        c.pos = r.pos;
        if (r.kind != QuickResult::Match) return false;
      }
    }
    return endQuiet(c, st, start, at, c.pos, out);
  }

  /// The token of the quiet run whose lexeme, the text from `at` to
  /// `tokEnd`, is what was read: the text after it, the value.
  [[gnu::always_inline]] static bool endQuiet(Ctx& c, typename G::State& st, size_t start, size_t at,
                                              size_t tokEnd, Token* out) {
    const std::string_view in = c.input();
    const size_t postEnd = G::afterEnd(st, in, tokEnd);
    if (out != nullptr) {
      const std::string_view around(in.data() + start, postEnd - start);
      if (G::viewsKept(st, c)) {
        out->assign(around, at - start, tokEnd - at, c.utf16At(at));
      } else {
        G::build(c, in, start, at, tokEnd, postEnd, std::nullopt, out);
      }
    }
    c.pos = postEnd;
    return true;
  }

  /// `runQuiet` of a lexeme rule whose value may differ from what it read.
  bool runQuietRule(Ctx& c, Token* out) const {
    typename G::State& st = G::state(c);
    const size_t start = c.pos;
    const size_t at = G::skipBefore(st, c.input(), start);
    c.pos = at;
    if (quietSide != nullptr) {
      // Most values are the text read: then the step alone reads the token.
      bool asRead = true;
      const QuickResult r = quietSide->quiet(c.input(), at, nullptr, asRead);
      if (r.kind == QuickResult::NoMatch) {
        c.pos = r.pos;
        return false;
      }
      if (r.kind == QuickResult::Match && asRead) return endQuiet(c, st, start, at, r.pos, out);
    }
    std::string lexeme;
    if (!rule.node()->run(c, out != nullptr ? &lexeme : nullptr)) return false;
    const size_t tokEnd = c.pos;
    const size_t postEnd = G::afterEnd(st, c.input(), tokEnd);
    if (out != nullptr) G::build(c, c.input(), start, at, tokEnd, postEnd, lexeme, out);
    c.pos = postEnd;
    return true;
  }

  /// The punctuation at `at`, as its rule reads it: the word compared
  /// ignoring ASCII letter case; a failure is at `at`.
  bool matchPunct(Ctx& c, std::string_view in, size_t at) const {
    const size_t n = word.size();
    if (in.size() - at < n || !cutil::sameIgnoringCase(std::string_view(in.data() + at, n), word))
      return false;
    c.pos = at + n;
    return true;
  }

  /// The keyword at `at`, not followed by a word character; a failure is at
  /// the word, or after it when a word character follows.
  bool matchWord(Ctx& c, std::string_view in, size_t at) const {
    const size_t n = word.size();
    if (in.size() - at < n || !cutil::sameBytes(in.data() + at, word.data(), n)) return false;
    const size_t after = at + n;
    c.pos = after;
    return after >= in.size() || !wordByte[static_cast<unsigned char>(in[after])];
  }

  void describe(std::string& out, Depth depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
  /// The composed token's levels; its bytes are those its lexeme begins
  /// with, after the text before it.
  First first(FirstWalk& w) const override {
    First f = composed.node()->first(w);
    First lexeme;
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

/// The token as the named rule around its TokenNode: the quiet run goes to
/// the TokenNode directly, where the rule level could not reach the nesting
/// bound and a failure records nothing (a level asked for before every
/// token).
template <class G, Lexeme K> struct NamedTokenNode final : Node<typename G::Token> {
  using Token = typename G::Token;
  std::shared_ptr<const TokenNode<G>> token;
  P<Token> named;  // the rule level around `token`
  int levels = 0;  // the rule levels of `named`
  bool run(Ctx& c, Token* out) const override {
    if (c.quick(levels)) {
      if constexpr (K == Lexeme::Rule) {
        return token->runQuietRule(c, out);
      } else {
        return token->template runQuietAs<K>(c, out);
      }
    }
    return named.node()->run(c, out);
  }
  void describe(std::string& out, Depth depth, bool& compound) const override {
    named.node()->describe(out, depth, compound);
  }
  First first(FirstWalk& w) const override { return named.node()->first(w); }
  bool leadingWords(std::vector<const std::string*>& out) const override {
    return named.node()->leadingWords(out);
  }
};

template <class G, Lexeme K>
P<typename G::Token> namedToken(const char* name, std::shared_ptr<const TokenNode<G>> t) {
  auto n = std::make_shared<NamedTokenNode<G, K>>();
  n->named = peg::named(name, P<typename G::Token>(t));
  n->levels = t->levels + 1;
  n->token = std::move(t);
  return P<typename G::Token>(std::move(n));
}

}  // namespace detail

/// The token `name` (a named rule) of grammar `G` around `lexeme`, a rule
/// that reads it (for `Lexeme::Word` none: `word` is the keyword;
/// `Lexeme::Punct` is built by `punctuation`). A `Lexeme::Rule` whose node
/// is a `QuietLexeme` is read by its quiet step, as `Lexeme::AsRead` where
/// its value is always the text it read. Build once per grammar, not per
/// parse.
template <class G>
P<typename G::Token> token(const char* name, Lexeme kind, P<std::string> lexeme, std::string_view word) {
  auto t = std::make_shared<detail::TokenNode<G>>();
  if (kind == Lexeme::Rule || kind == Lexeme::AsRead) {
    t->quietSide = quietLexemeOf(lexeme);
    if (t->quietSide != nullptr && t->quietSide->yieldsItsText()) kind = Lexeme::AsRead;
    if (kind == Lexeme::AsRead && (t->quietSide == nullptr || !t->quietSide->yieldsItsText()))
      throw std::invalid_argument("peg: a token read as read needs a lexeme that yields its text");
  }
  t->kind = kind;
  for (char ch : word) t->word.push_back(kind == Lexeme::Punct ? cutil::lower(ch) : ch);
  const detail::First follow = detail::firstOf(G::wordChar().node());
  for (size_t b = 0; b < 256; ++b) t->wordByte[b] = follow.bytes[b];
  if (kind == Lexeme::Word) {
    t->composed =
        map(seq(G::before(), index(), capture(lit(word)), notAhead(G::wordChar()), G::after()), G::make);
  } else {
    t->composed = map(seq(G::before(), index(), lexeme, G::after()), G::make);
  }
  t->rule = std::move(lexeme);
  t->levels = detail::levelsOf(t->composed.node());
  switch (kind) {
    case Lexeme::Word:
      return detail::namedToken<G, Lexeme::Word>(name, std::move(t));
    case Lexeme::Punct:
      return detail::namedToken<G, Lexeme::Punct>(name, std::move(t));
    case Lexeme::AsRead:
      return detail::namedToken<G, Lexeme::AsRead>(name, std::move(t));
    case Lexeme::Rule:
      break;
  }
  return detail::namedToken<G, Lexeme::Rule>(name, std::move(t));
}

/// The punctuation token `name` of `word`: its lexeme is read by the named
/// rule `wordRule`, `word` compared ignoring ASCII letter case, which yields
/// the text as written.
template <class G>
P<typename G::Token> punctuation(const char* name, std::string_view word, std::string wordRule) {
  return token<G>(name, Lexeme::Punct, named(std::move(wordRule), capture(ilit(word))), word);
}

}  // namespace orvalin::peg
