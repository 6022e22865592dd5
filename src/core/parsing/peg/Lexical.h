#pragma once
// Lexical patterns: small text rules (runs of a character class, literals,
// the text up to a byte, the end, sequences, choices, repetitions, named
// rules that yield the text they read) declared once. Each pattern is both
//   - its engine rule (`rule()`), composed of the engine's own nodes as the
//     declaration reads, with their names and labels: what a traced re-run,
//     a parse without shortcuts and a parse near the nesting bound run; and
//   - its scan (`scan(text, pos)`): the same text read in one loop over the
//     bytes with no context, no values and no bookkeeping, compiled from the
//     declaration's types, for the quiet run (`scanned`) and for a grammar
//     that asks where a pattern ends (the text between tokens).
// A scan ends where the rule ends and fails (`kNoMatch`) exactly where the
// rule fails; it does not know the rule's failure offset, so `scanned`
// hands a failed scan to the rule.
//
// Patterns are values, built while the grammar is built and copied into the
// patterns that use them; the engine nodes inside are shared by the copies.
// No pattern commits, runs a callback or keeps state.
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/parsing/peg/CharRun.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::peg {

namespace lexical {

/// What a scan answers where its rule fails.
inline constexpr size_t kNoMatch = std::string_view::npos;

/// The bytes a text that `rule` consumes can begin with, as its analysis
/// finds them.
inline ByteTable beginningsOf(const P<Unit>& rule) {
  const detail::First f = detail::firstOf(rule.node());
  ByteTable t{};
  for (size_t b = 0; b < 256; ++b) t[b] = f.bytes[b];
  return t;
}
inline bool has(const ByteTable& t, char c) { return t[static_cast<unsigned char>(c)]; }

/// One character of the class `spec` (`charIn`).
struct OneOf {
  P<Unit> rule_;
  ByteTable table;
  explicit OneOf(std::string_view spec) : rule_(charIn(spec)), table(byteTableOf(rule_)) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view text, size_t p) const {
    return p < text.size() && has(table, text[p]) ? p + 1 : kNoMatch;
  }
};

/// At least `min` (0 or 1) of the one-byte pattern `item` (`byteRun`). The
/// item fails where the run stops, so the scan is the run's loop.
template <class Item> struct Run {
  int min;
  P<Unit> rule_;
  ByteTable table;
  Run(const Item& item, int m) : min(m), rule_(byteRun(item.rule(), m)), table(byteTableOf(item.rule())) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view text, size_t p) const {
    const size_t from = p;
    while (p < text.size() && has(table, text[p])) ++p;
    return p - from >= static_cast<size_t>(min) ? p : kNoMatch;
  }
};

/// The exact bytes of `s` (`lit`).
struct Lit {
  std::string text;
  P<Unit> rule_;
  explicit Lit(std::string_view s) : text(s), rule_(lit(s)) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const {
    const size_t n = text.size();
    if (n == 0) return p;
    // Most attempts fail on the first byte.
    if (p >= in.size() || in[p] != text[0]) return kNoMatch;
    if (n > 1 && (in.size() - p < n || std::memcmp(in.data() + p + 1, text.data() + 1, n - 1) != 0))
      return kNoMatch;
    return p + n;
  }
};

/// Everything up to, not including, the next `stop` byte, or to the end;
/// never fails. One engine step (`peg::scan`) labelled `label`, so that a
/// text of any length costs one pass and no recursion.
struct UpTo {
  char stop;
  P<Unit> rule_;
  static size_t endOf(std::string_view in, size_t p, char stop) {
    const void* at = std::memchr(in.data() + p, stop, in.size() - p);
    return at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - in.data()) : in.size();
  }
  UpTo(char s, std::string label)
      : stop(s),
        rule_(peg::scan(
            [s](std::string_view in, size_t p) {
              return ScanResult{ScanResult::Match, endOf(in, p, s)};
            },
            std::move(label))) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const { return endOf(in, p, stop); }
};

/// The end of the text (`end`).
struct AtEnd {
  P<Unit> rule_ = peg::end();
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const {
    return p == in.size() ? p : kNoMatch;
  }
};

/// The empty text: always matches, reads nothing.
struct Nothing {
  P<Unit> rule_ = pure(Unit{});
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view, size_t p) const { return p; }
};

template <class... Ps> struct Seq {
  std::tuple<Ps...> items;
  P<Unit> rule_;
  explicit Seq(Ps... ps)
      : items(std::move(ps)...),
        rule_(std::apply([](const auto&... p) { return peg::seq(p.rule()...); }, items)) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const {
    return scanItems(in, p, std::index_sequence_for<Ps...>{});
  }
  template <size_t... I>
  [[gnu::always_inline]] size_t scanItems(std::string_view in, size_t p, std::index_sequence<I...>) const {
    (void)(((p = std::get<I>(items).scan(in, p)) != kNoMatch) && ...);
    return p;
  }
};

/// Ordered choice: the first item that matches.
template <class... Ps> struct Alt {
  std::tuple<Ps...> items;
  P<Unit> rule_;
  explicit Alt(Ps... ps)
      : items(std::move(ps)...),
        rule_(std::apply([](const auto&... p) { return peg::alt(p.rule()...); }, items)) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const {
    return scanItems(in, p, std::index_sequence_for<Ps...>{});
  }
  template <size_t... I>
  [[gnu::always_inline]] size_t scanItems(std::string_view in, size_t p, std::index_sequence<I...>) const {
    size_t q = kNoMatch;
    (void)(((q = std::get<I>(items).scan(in, p)) != kNoMatch) || ...);
    return q;
  }
};

/// Zero or more of the item (`rep`): greedy, and ending after an iteration
/// that read nothing.
template <class Item> struct Many {
  Item item;
  P<Unit> rule_;
  /// The bytes an iteration can begin with, where it cannot match the empty
  /// text: elsewhere the repetition ends at once.
  ByteTable begins;
  bool gated;
  explicit Many(Item i)
      : item(std::move(i)),
        rule_(rep(item.rule())),
        begins(beginningsOf(item.rule())),
        gated(!detail::firstOf(item.rule().node()).empty) {}
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const {
    for (;;) {
      if (gated && (p == in.size() || !has(begins, in[p]))) return p;
      const size_t q = item.scan(in, p);
      if (q == kNoMatch) return p;
      if (q == p) return p;
      p = q;
    }
  }
};

/// The item behind a positive look-ahead of itself, as a choice's
/// alternative that is tried whole before it is read.
template <class Item> struct Checked {
  Item item;
  P<Unit> rule_;
  explicit Checked(Item i) : item(std::move(i)), rule_(peg::seq(ahead(item.rule()), item.rule())) {}
  const P<Unit>& rule() const { return rule_; }
  // Reading the item again from the same offset reads the same.
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const { return item.scan(in, p); }
};

/// The item as the named rule `name` that yields the text it read
/// (`text()`); inside another pattern its value is dropped.
template <class Item> struct Text {
  Item item;
  P<std::string> text_;
  P<Unit> rule_;
  Text(std::string name, Item i)
      : item(std::move(i)), text_(named(std::move(name), capture(item.rule()))), rule_(drop(text_)) {}
  const P<std::string>& text() const { return text_; }
  const P<Unit>& rule() const { return rule_; }
  [[gnu::always_inline]] size_t scan(std::string_view in, size_t p) const { return item.scan(in, p); }
};

template <class... Ps> Seq<Ps...> seq(Ps... ps) { return Seq<Ps...>(std::move(ps)...); }
template <class... Ps> Alt<Ps...> alt(Ps... ps) { return Alt<Ps...>(std::move(ps)...); }
template <class Item> Many<Item> many(Item i) { return Many<Item>(std::move(i)); }
template <class Item> Checked<Item> checked(Item i) { return Checked<Item>(std::move(i)); }
template <class Item> Text<Item> text(std::string name, Item i) {
  return Text<Item>(std::move(name), std::move(i));
}
template <class Item> Run<Item> run(const Item& item, int min) { return Run<Item>(item, min); }

/// The text `pattern` reads, as a rule whose quiet run is the pattern's scan
/// (`shortcut`); a failed scan, the traced re-run from the failure's line on
/// and a parse near the nesting bound run the pattern's rule.
template <class Pattern> P<std::string> scanned(const Pattern& pattern) {
  P<std::string> composed = capture(pattern.rule());
  const int levels = detail::levelsOf(composed.node());
  return shortcut(
      std::move(composed),
      [pattern](std::string_view in, size_t pos, std::string* out) {
        const size_t end = pattern.scan(in, pos);
        if (end == kNoMatch) return QuickResult{QuickResult::Defer, pos};
        if (out != nullptr) out->assign(in.data() + pos, end - pos);
        return QuickResult{QuickResult::Match, end};
      },
      levels);
}

}  // namespace lexical
}  // namespace orvalin::peg
