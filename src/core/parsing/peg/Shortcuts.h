#pragma once
// Quiet-run shortcuts whose decisions come from the rules they stand for.
//
// Each node here stands for a composed parser and, in the quiet first run,
// skips work the composed parser would do in vain: an item not tried where
// the first byte after the text between tokens is none its rules can begin
// with, a choice that tries only the alternatives that can begin there, a
// choice among keyword alternatives decided by the word at the offset. What
// they look for is worked out from the rules (`NodeBase::first`,
// `NodeBase::leadingWords`) once the grammar is complete (`prepareShortcuts`),
// never kept by hand; until then a shortcut runs its composed parser.
//
// A skip is taken only where the composed parser could not reach the nesting
// bound before it fails (its first-path rule levels fit under it), and in a
// traced re-run only on the lines before the failure's, where it could record
// no expected item, so results and traces are those of the composed rules.
//
// `Trivia` is the grammar's text between tokens, a type with
//   static size_t skip(const Ctx& c, size_t pos);           // the offset after it
//   static size_t skipText(std::string_view text, size_t pos);
// Tokens report the bytes their lexemes begin with (`first`), so a shortcut
// looks past that text once instead of every token looking for itself.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/parsing/peg/Peg.h"

namespace orvalin::peg {

/// One decision a shortcut takes from the rules, for tests that check it
/// against what the composed rules do.
struct ShortcutPart {
  /// The rule the decision is about, as traces name it.
  std::string rule;
  /// What the shortcut found the rule may do before it reads a byte; the
  /// bytes are those after the text between tokens.
  detail::First first;
  /// For an alternative of a keyword choice: its keyword.
  std::string word;
  /// Runs the rule as composed over `text` with `opts`; the failure, or
  /// none where it matched.
  std::function<std::optional<Failure>(std::string_view text, const ParseOptions& opts)> probe;
};

namespace detail {

/// A shortcut: prepared from its rules once they are all defined.
struct ShortcutBase {
  ShortcutBase();
  virtual ~ShortcutBase();
  ShortcutBase(const ShortcutBase&) = delete;
  ShortcutBase& operator=(const ShortcutBase&) = delete;
  virtual void prepare() = 0;
  virtual std::vector<ShortcutPart> parts() const = 0;
  bool prepared = false;
};

template <class T> ShortcutPart partOf(std::string rule, const P<T>& p, First f, std::string word = {}) {
  std::string name = std::move(rule);
  if (name.empty()) {
    bool compound = false;
    int budget = 100;
    p.node()->describe(name, Depth{4, &budget}, compound);
  }
  return ShortcutPart{std::move(name), f, std::move(word),
                      [p](std::string_view text, const ParseOptions& opts) -> std::optional<Failure> {
                        Result<T> r = parse(text, p, opts);
                        if (r.ok()) return std::nullopt;
                        return r.failure();
                      }};
}

/// What `p` may do before it reads a byte, its bytes taken after `Trivia`;
/// a parser whose own first bytes could be taken for that text is one
/// that nothing is known of.
template <class Trivia> First firstAfterTrivia(const NodeBase* p) {
  // The bytes that `Trivia` reads on their own, found once.
  static const ByteFlags triviaBytes = [] {
    ByteFlags out;
    for (unsigned b = 0; b < 256; ++b) {
      const char ch = static_cast<char>(b);
      if (Trivia::skipText(std::string_view(&ch, 1), 0) > 0) out.set(b);
    }
    return out;
  }();
  First f = firstOf(p);
  if ((f.bytes & triviaBytes).any()) return First::unknown();
  return f;
}

/// For each byte after `Trivia`, the items that may begin with it (bit i
/// for item i, at most 32 items); the rule levels they may nest before a byte.
template <class Trivia>
int beginningsAfterTrivia(const std::vector<const NodeBase*>& items, std::array<uint32_t, 256>& out) {
  out.fill(0);
  int levels = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const First f = firstAfterTrivia<Trivia>(items[i]);
    for (unsigned b = 0; b < 256; ++b)
      if (!f.failsAtStartOn(static_cast<unsigned char>(b))) out[b] |= uint32_t{1} << i;
    levels = std::max(levels, f.levels);
  }
  return levels;
}

/// The bytes a guard lets through: all until prepared.
struct Gate {
  int levels = kUnknownLevels;  // first: read before the bytes
  std::array<bool, 256> in;     // a byte each: looked up on every run
  Gate() { in.fill(true); }
  void set(const First& f) {
    for (size_t b = 0; b < 256; ++b) in[b] = !f.failsAtStartOn(static_cast<unsigned char>(b));
    levels = f.levels;
  }
  bool has(char ch) const { return in[static_cast<unsigned char>(ch)]; }
};

/// Keywords (runs of identifier characters, no two the same) looked up by
/// the text at an offset.
class KeywordSet {
 public:
  /// `isWordByte` tells the bytes a word runs over (a keyword is matched
  /// only where none follows it).
  explicit KeywordSet(bool (*isWordByte)(char));
  void add(std::string_view word);
  size_t size() const { return words_.size(); }
  /// The index of the keyword that is the whole word at `q`, else size().
  size_t at(std::string_view text, size_t q) const;

 private:
  struct Word {
    std::string text;
    // The first (up to) eight bytes as one word and the mask of those
    // bytes: most keywords are compared in one step.
    uint64_t head = 0;
    uint64_t mask = 0;
  };
  std::array<bool, 256> wordByte_{};  // the bytes of `isWordByte`, looked up without a call
  std::vector<Word> words_;
  std::array<uint32_t, 256> byFirst_{};  // bit i: keyword i begins with the character
};

/// The keywords every text `p` matches begins with, or none where some
/// text it matches begins otherwise.
std::vector<std::string> leadingWordsOf(const NodeBase* p);

template <class T, class Trivia> struct GuardNode final : StandInNode<T>, ShortcutBase {
  Gate gate;
  explicit GuardNode(P<T> p) { this->composed = std::move(p); }
  void prepare() override { gate.set(firstAfterTrivia<Trivia>(this->composed.node())); }
  std::vector<ShortcutPart> parts() const override {
    return {partOf(std::string(), this->composed, firstAfterTrivia<Trivia>(this->composed.node()))};
  }
  /// False only where the quiet run may skip the item.
  bool mayBeginAt(const Ctx& c) const {
    if (!c.quick(gate.levels)) {
      if (!c.traceMayQuick(gate.levels)) return true;
      if (!c.quickBefore(gate.levels, Trivia::skip(c, c.pos))) return true;
    }
    const size_t q = Trivia::skip(c, c.pos);
    return q < c.size && gate.has(c.data[q]);
  }
  bool run(Ctx& c, T* out) const override {
    if (!mayBeginAt(c)) return false;
    return this->composed.node()->run(c, out);
  }
};

template <class T, class Trivia> struct GuardedChoiceNode final : StandInNode<T>, ShortcutBase {
  std::vector<P<T>> alts;
  /// For each character, the alternatives that may begin with it (bit i for
  /// alternative i): all of them until prepared.
  std::array<uint32_t, 256> mayBegin{};
  /// The alternatives that may do more than fail at the end of the text:
  /// match nothing, or commit or act before a byte.
  uint32_t atEnd = 0;
  int levels = kUnknownLevels;
  using StandInNode<T>::composed;  // the choice of the guarded alternatives
  explicit GuardedChoiceNode(std::vector<P<T>> a) : alts(std::move(a)) {
    if (alts.size() > 32) throw std::invalid_argument("peg: a guarded choice of at most 32 alternatives");
    mayBegin.fill(alts.size() == 32 ? ~uint32_t{0} : (uint32_t{1} << alts.size()) - 1);
    atEnd = mayBegin[0];
  }
  void prepare() override {
    std::vector<const NodeBase*> nodes;
    for (const P<T>& a : alts) nodes.push_back(a.node());
    levels = beginningsAfterTrivia<Trivia>(nodes, mayBegin);
    atEnd = 0;
    for (size_t i = 0; i < alts.size(); ++i) {
      const First f = firstAfterTrivia<Trivia>(nodes[i]);
      if (f.empty || f.commits || f.acts) atEnd |= uint32_t{1} << i;
    }
  }
  std::vector<ShortcutPart> parts() const override {
    std::vector<ShortcutPart> out;
    for (const P<T>& a : alts) out.push_back(partOf(std::string(), a, firstAfterTrivia<Trivia>(a.node())));
    return out;
  }
  bool run(Ctx& c, T* out) const override {
    // What the choice does, with the first character looked at once.
    const size_t start = c.pos;
    const size_t q = Trivia::skip(c, start);
    if (!c.quick(levels) && !(c.traceMayQuick(levels) && c.quickBefore(levels, q)))
      return composed.node()->run(c, out);
    const uint32_t tried = q < c.size ? mayBegin[static_cast<unsigned char>(c.data[q])] : atEnd;
    if (tried != 0) {
      const bool oldCut = c.cut;
      for (uint32_t left = tried; left != 0; left &= left - 1) {
        const int i = std::countr_zero(left);
        c.cut = false;
        if (alts[i].node()->run(c, out)) {
          c.cut = c.cut || oldCut;
          return true;
        }
        if (c.cut) return false;
        c.pos = start;
      }
      c.cut = oldCut;
    }
    c.pos = start;
    return false;
  }
};

template <class T, class Trivia> struct EmptyUnlessNode final : StandInNode<T>, ShortcutBase {
  using StandInNode<T>::composed;
  Gate gate;
  explicit EmptyUnlessNode(P<T> p) { composed = std::move(p); }
  /// Where `composed` can do nothing but match nothing: it may not commit
  /// or act before a byte, and what it matches begins with none of the
  /// bytes it may begin with.
  static First asGuard(First f) {
    f.empty = false;
    return f;
  }
  void prepare() override { gate.set(asGuard(firstAfterTrivia<Trivia>(composed.node()))); }
  std::vector<ShortcutPart> parts() const override {
    // Followed by a terminal that matches nothing, so that where it matches
    // nothing it still fails at its start, with what it tried there.
    return {partOf(std::string(), P<Unit>(seq(drop(composed), fail())),
                   asGuard(firstAfterTrivia<Trivia>(composed.node())))};
  }
  bool run(Ctx& c, T* out) const override {
    if (c.quick(gate.levels)) {
      const size_t q = Trivia::skip(c, c.pos);
      if (q >= c.size || !gate.has(c.data[q])) {
        if (out != nullptr) *out = T{};
        return true;
      }
    }
    return composed.node()->run(c, out);
  }
};

/// The keyword alternatives of a choice, looked up by the word at an offset.
struct KeywordDispatch {
  KeywordSet keywords;
  std::vector<size_t> alternative;  // keyword i selects alternative[i]
  int levels = kUnknownLevels;
};

template <class T, class Trivia> struct KeywordChoiceNode final : StandInNode<T>, ShortcutBase {
  std::vector<P<T>> alternatives;
  bool (*isWordByte)(char);
  std::optional<KeywordDispatch> dispatch;  // none until prepared
  // `composed`: the ordered choice itself
  KeywordChoiceNode(std::vector<P<T>> alts, bool (*wordByte)(char))
      : alternatives(std::move(alts)), isWordByte(wordByte) {
    this->composed = P<T>(std::make_shared<AltNode<T>>(alternatives));
  }

  void prepare() override {
    KeywordDispatch d{KeywordSet(isWordByte), {}, 0};
    for (size_t i = 0; i < alternatives.size(); ++i) {
      const std::vector<std::string> words = leadingWordsOf(alternatives[i].node());
      if (words.empty())
        throw std::logic_error("peg: a keyword choice's alternative begins with no keyword: " +
                               partOf(std::string(), alternatives[i], First()).rule);
      for (const std::string& w : words) {
        d.keywords.add(w);
        d.alternative.push_back(i);
      }
      d.levels = std::max(d.levels, firstOf(alternatives[i].node()).levels);
    }
    dispatch = std::move(d);
  }
  std::vector<ShortcutPart> parts() const override {
    std::vector<ShortcutPart> out;
    for (const P<T>& a : alternatives)
      for (const std::string& w : leadingWordsOf(a.node()))
        out.push_back(partOf(std::string(), a, firstAfterTrivia<Trivia>(a.node()), w));
    return out;
  }

  bool run(Ctx& c, T* out) const override {
    if (!dispatch) return this->composed.node()->run(c, out);
    // A keyword matches exactly when the word after the text between tokens
    // is the keyword itself.
    const size_t q = Trivia::skip(c, c.pos);
    // The alternatives skipped fail at their keyword, on the word's line: a
    // trace skips them too on the lines before the failure's.
    if (!c.quick(dispatch->levels) &&
        !(c.traceMayQuick(dispatch->levels) && c.quickBefore(dispatch->levels, q)))
      return this->composed.node()->run(c, out);
    const size_t i = dispatch->keywords.at(c.input(), q);
    if (i < dispatch->keywords.size()) {
      const size_t start = c.pos;
      const bool outerCut = c.cut;
      c.cut = false;
      if (alternatives[dispatch->alternative[i]].node()->run(c, out)) {
        c.cut = outerCut || c.cut;
        return true;
      }
      if (c.cut) return false;
      c.pos = start;
      c.cut = outerCut;
      return false;
    }
    // No alternative's keyword: the choice fails at its start, uncommitted.
    return false;
  }
};

template <class T, class Trivia> struct KeywordGuardNode final : StandInNode<T>, ShortcutBase {
  bool (*isWordByte)(char);
  std::optional<KeywordDispatch> dispatch;
  KeywordGuardNode(P<T> p, bool (*wordByte)(char)) : isWordByte(wordByte) { this->composed = std::move(p); }
  void prepare() override {
    KeywordDispatch d{KeywordSet(isWordByte), {}, firstOf(this->composed.node()).levels};
    const std::vector<std::string> words = leadingWordsOf(this->composed.node());
    if (words.empty()) throw std::logic_error("peg: a keyword guard's item begins with no keyword");
    for (const std::string& w : words) d.keywords.add(w);
    dispatch = std::move(d);
  }
  std::vector<ShortcutPart> parts() const override {
    std::vector<ShortcutPart> out;
    for (const std::string& w : leadingWordsOf(this->composed.node()))
      out.push_back(
          partOf(std::string(), this->composed, firstAfterTrivia<Trivia>(this->composed.node()), w));
    return out;
  }
  /// False only where the item can do nothing but fail at its start: no
  /// keyword it begins with is the word at the offset.
  bool mayBeginAt(const Ctx& c) const {
    if (!dispatch || !c.quick(dispatch->levels)) return true;
    const size_t q = Trivia::skip(c, c.pos);
    return dispatch->keywords.at(c.input(), q) < dispatch->keywords.size();
  }
  bool run(Ctx& c, T* out) const override {
    if (!mayBeginAt(c)) return false;
    return this->composed.node()->run(c, out);
  }
};

}  // namespace detail

/// Prepares every shortcut built so far from its rules (call once a
/// grammar's rules are all defined, before its first parse).
void prepareShortcuts();
/// Every shortcut alive, for tests.
std::vector<const detail::ShortcutBase*> shortcuts();

/// `p`, not even tried in the quiet first run where the first byte after the
/// text between tokens is none that `p` can begin with; it then fails at its
/// start offset without a commit point. Only where a failure at the start
/// offset is what `p` itself would report there (an alternative of a choice,
/// or an item of an option or repetition).
template <class Trivia, class T> P<T> guarded(P<T> p) {
  return P<T>(std::make_shared<detail::GuardNode<T, Trivia>>(std::move(p)));
}

/// The ordered choice of `alternatives`, which the quiet run decides on one
/// look at the first byte after the text between tokens.
template <class Trivia, class T> P<T> guardedChoice(const std::vector<P<T>>& alternatives) {
  auto n = std::make_shared<detail::GuardedChoiceNode<T, Trivia>>(alternatives);
  std::vector<P<T>> guardedAlts;
  for (const P<T>& a : alternatives) guardedAlts.push_back(guarded<Trivia>(a));
  n->composed = P<T>(std::make_shared<detail::AltNode<T>>(std::move(guardedAlts)));
  return P<T>(std::move(n));
}

/// `p`, an option or repetition (or a sequence of them) of guarded items,
/// which yields `T{}` without running in the quiet run where the first byte
/// after the text between tokens is none its items can begin with.
template <class Trivia, class T> P<T> emptyUnless(P<T> p) {
  return P<T>(std::make_shared<detail::EmptyUnlessNode<T, Trivia>>(std::move(p)));
}

/// The ordered choice of `alternatives`, each beginning with its own
/// keyword token (no two the same) and doing nothing before it. In a quiet
/// run the word at the choice's start decides which one alternative can
/// match; a verbose re-run tries them all from the failure's line on.
template <class Trivia, class T>
P<T> keywordChoice(const std::vector<P<T>>& alternatives, bool (*isWordByte)(char)) {
  return P<T>(std::make_shared<detail::KeywordChoiceNode<T, Trivia>>(alternatives, isWordByte));
}

/// `p`, whose every match begins with one of its keywords, not tried in the
/// quiet run where the word at the offset is none of them.
template <class Trivia, class T>
std::shared_ptr<const detail::KeywordGuardNode<T, Trivia>> keywordGuarded(P<T> p, bool (*isWordByte)(char)) {
  return std::make_shared<detail::KeywordGuardNode<T, Trivia>>(std::move(p), isWordByte);
}

}  // namespace orvalin::peg
