#pragma once
// Runs of character classes, and lists of words, as rules whose quiet run is
// one loop over byte tables worked out from the rules themselves.
//
// A one-byte item is a rule that reads exactly one ASCII byte, any byte it
// may begin with (`First::bytes`): a character class, one-character
// literals, a choice of them, named or not. Its table is that set of bytes,
// so the loops read what the items read, and the items stay the rules that
// traces run, with their own labels and names.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cutil/Text.h"
#include "core/parsing/peg/Lexeme.h"
#include "core/parsing/peg/Peg.h"

namespace orvalin::peg {

/// A flag for each byte.
using ByteTable = std::array<bool, 256>;

/// The bytes of a one-byte item (see above); throws std::invalid_argument
/// for an item that may match nothing, commit, run a callback or begin with
/// a byte that is not ASCII.
template <class T> ByteTable byteTableOf(const P<T>& item) {
  const detail::First f = detail::firstOf(item.node());
  if (f.empty || f.commits || f.acts) throw std::invalid_argument("peg: a one-byte item must read one byte");
  ByteTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    if (!f.bytes[b]) continue;
    if (b >= 0x80) throw std::invalid_argument("peg: a one-byte item reads ASCII only");
    t[b] = true;
  }
  return t;
}

namespace detail {

/// The bulk of a run of a one-byte item: never fails.
struct ByteRunNode final : Node<Unit> {
  ByteTable in;
  std::string label;
  explicit ByteRunNode(const ByteTable& t) : in(t) {
    label = "[";
    for (unsigned b = 0; b < 128; ++b) {
      if (!in[b]) continue;
      unsigned e = b;
      while (e + 1 < 128 && in[e + 1]) ++e;
      const auto put = [&](unsigned v) {
        if (v == '\\' || v == '-' || v == ']') label += '\\';
        label += static_cast<char>(v);
      };
      put(b);
      if (e > b + 1) label += '-';
      if (e > b) put(e);
      b = e;
    }
    label += ']';
  }
  bool leadBytes(ByteFlags& out) const override {
    for (unsigned b = 0; b < 256; ++b)
      if (in[b]) out.set(b);
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    for (unsigned b = 0; b < 256; ++b) f.bytes[b] = in[b];
    f.empty = true;
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    size_t p = c.pos;
    while (p < c.size && in[static_cast<unsigned char>(c.data[p])]) ++p;
    c.pos = p;
    return true;
  }
  void describe(std::string& out, Depth, bool&) const override { out += label; }
};

/// A word of a list at an offset: the longest run of word bytes there is one
/// of the words. The label is the list, as a choice of its words.
struct WordsNode final : Node<Unit> {
  static constexpr size_t kLongest = 63;
  ByteTable wordByte{};
  std::vector<std::string> words;
  // By first byte: the lengths its words have (a bit each) and the words.
  std::array<uint64_t, 256> lengths{};
  std::array<std::vector<std::string_view>, 256> byFirst;
  size_t longest = 0;
  std::string label;

  WordsNode(std::span<const std::string_view> list, const ByteTable& wordBytes)
      : wordByte(wordBytes), words(list.begin(), list.end()) {
    label = "(";
    for (const std::string& w : words) {
      if (w.empty() || w.size() > kLongest)
        throw std::invalid_argument("peg: a listed word of 1 to 63 bytes");
      for (char ch : w)
        if (!wordByte[static_cast<unsigned char>(ch)])
          throw std::invalid_argument("peg: listed word '" + w + "' is no word");
      const auto b = static_cast<unsigned char>(w[0]);
      lengths[b] |= uint64_t{1} << w.size();
      byFirst[b].push_back(w);
      longest = std::max(longest, w.size());
      if (label.size() > 1) label += " | ";
      label += cutil::literalize(w);
    }
    label += ')';
  }
  /// Whether the `len` bytes at `p`, a whole run of word bytes, are a word.
  bool isWordRun(const char* p, size_t len) const {
    if (len == 0 || len > longest) return false;
    const auto b0 = static_cast<unsigned char>(p[0]);
    // Most runs are no word: the first byte and the length rule nearly all
    // of them out before any comparison.
    if (((lengths[b0] >> len) & 1u) == 0) return false;
    for (std::string_view w : byFirst[b0]) {
      if (w.size() != len) continue;
      // Most differ at once: no call for the comparison.
      size_t k = 1;
      while (k < len && w[k] == p[k]) ++k;
      if (k == len) return true;
    }
    return false;
  }
  /// The end of the word at `pos`, or `pos` where there is none.
  size_t wordEnd(std::string_view in, size_t pos) const {
    if (pos >= in.size() || lengths[static_cast<unsigned char>(in[pos])] == 0) return pos;
    const size_t limit = std::min(in.size(), pos + longest + 1);
    size_t q = pos + 1;
    while (q < limit && wordByte[static_cast<unsigned char>(in[q])]) ++q;
    return isWordRun(in.data() + pos, q - pos) ? q : pos;
  }
  bool leadBytes(ByteFlags& out) const override {
    for (const std::string& w : words) out.set(static_cast<unsigned char>(w[0]));
    return true;
  }
  First first(FirstWalk&) const override {
    First f;
    leadBytes(f.bytes);
    return f;
  }
  bool run(Ctx& c, Unit*) const override {
    const size_t end = wordEnd(c.input(), c.pos);
    if (end == c.pos) return failTerminal(c, c.pos, this);
    c.pos = end;
    return true;
  }
  void describe(std::string& out, Depth, bool&) const override { out += label; }
};

/// The named rule of a word list, which other nodes look up in its table.
struct WordListNode final : StandInNode<Unit> {
  std::shared_ptr<const WordsNode> words;
  bool run(Ctx& c, Unit* out) const override { return this->composed.node()->run(c, out); }
};

/// A run: not at a word of `notAt`, an optional `first` byte, then at least
/// `min` bytes of `more`.
struct CharRunNode final : QuietLexeme, StandInNode<std::string> {
  enum : uint8_t { kFirst = 1, kMore = 2, kWord = 4, kBoth = 8 };
  std::shared_ptr<const WordsNode> notAt;  // null: none
  bool hasFirst = false;
  std::array<uint8_t, 256> bytes{};  // what each byte is: a first byte, a further one, a word byte of `notAt`
  size_t min = 0;
  int levels = 0;  // of the composed rule

  QuickResult quiet(std::string_view in, size_t pos, std::string* out, bool& asRead) const override {
    const size_t n = in.size();
    const uint8_t at = pos < n ? bytes[static_cast<unsigned char>(in[pos])] : 0;
    size_t p = pos;
    if (hasFirst) {
      if ((at & kFirst) == 0) return {QuickResult::NoMatch, pos};
      ++p;
    } else if (min > 0 && (at & kMore) == 0) {
      return {QuickResult::NoMatch, pos};
    }
    size_t q = p;
    if ((at & kWord) != 0 && notAt != nullptr && notAt->lengths[static_cast<unsigned char>(in[pos])] != 0) {
      // One scan for the run and for the run of word bytes at `pos`, which
      // must be no word; most bytes are both.
      while (q < n && (bytes[static_cast<unsigned char>(in[q])] & kBoth) != 0) ++q;
      size_t w = q;  // the end of the word bytes
      if (q < n && (bytes[static_cast<unsigned char>(in[q])] & kWord) != 0) {
        while (w < n && w - pos <= notAt->longest && (bytes[static_cast<unsigned char>(in[w])] & kWord) != 0)
          ++w;
      } else {
        while (q < n && (bytes[static_cast<unsigned char>(in[q])] & kMore) != 0) ++q;
      }
      if (notAt->isWordRun(in.data() + pos, w - pos)) return {QuickResult::NoMatch, pos};
    } else {
      while (q < n && (bytes[static_cast<unsigned char>(in[q])] & kMore) != 0) ++q;
    }
    if (q - p < min) return {QuickResult::NoMatch, p};
    if (out != nullptr) out->assign(in.data() + pos, q - pos);
    asRead = true;
    return {QuickResult::Match, q};
  }
  bool yieldsItsText() const override { return true; }
  bool run(Ctx& c, std::string* out) const override {
    return runLexeme(*this, *this->composed.node(), levels, c, out);
  }
};

}  // namespace detail

/// At least `min` (0 or 1) of the one-byte `item`: the bulk in one loop over
/// its bytes, `item` itself tried where the run stops (and first, for a run
/// of at least one), so that a trace finds there what a repetition of
/// `item` finds.
inline P<Unit> byteRun(const P<Unit>& item, int min) {
  if (min != 0 && min != 1) throw std::invalid_argument("peg: a byte run of at least 0 or 1");
  const P<Unit> bulk(std::make_shared<detail::ByteRunNode>(byteTableOf(item)));
  if (min == 0) return seq(bulk, opt(item));
  return seq(item, bulk, opt(item));
}

/// The named rule `name` that matches, consuming it, exactly where the
/// longest run of `wordChar` bytes (a one-byte item) is one of `words` (at
/// most 63 bytes each). A failure leaves no expected item: the words are behind a
/// positive look-ahead, they are the rule's message only.
template <class W>
P<Unit> wordList(std::string name, std::span<const std::string_view> words, const P<W>& wordChar) {
  auto terminal = std::make_shared<detail::WordsNode>(words, byteTableOf(wordChar));
  const P<Unit> word(terminal);
  auto n = std::make_shared<detail::WordListNode>();
  n->composed = named(std::move(name), seq(ahead(word), word));
  n->words = std::move(terminal);
  return P<Unit>(std::move(n));
}

/// What `charRun` reads.
struct CharRun {
  P<Unit> notAt{};  // a `wordList`: the run does not begin at one of its words (none: empty)
  P<Unit> first{};  // a one-byte item the run begins with (none: empty)
  P<Unit> more{};   // the one-byte item that goes on
  int min = 0;      // at least this many of `more` (0 or 1)
};

/// The named rule `name` of `run`, yielding the text it read:
///   capture(seq(notAhead(notAt), first, byteRun(more, min)))
/// leaving out what `run` has not. Its quiet step reads it in one loop.
inline P<std::string> charRun(std::string name, const CharRun& run) {
  using Node = detail::CharRunNode;
  auto n = std::make_shared<Node>();
  const auto mark = [&](const ByteTable& t, uint8_t flag) {
    for (size_t b = 0; b < 256; ++b)
      if (t[b]) n->bytes[b] |= flag;
  };
  P<Unit> body = byteRun(run.more, run.min);
  mark(byteTableOf(run.more), Node::kMore);
  n->min = static_cast<size_t>(run.min);
  if (run.first) {
    body = seq(run.first, body);
    mark(byteTableOf(run.first), Node::kFirst);
    n->hasFirst = true;
  }
  if (run.notAt) {
    const auto* list = dynamic_cast<const detail::WordListNode*>(run.notAt.node());
    if (list == nullptr) throw std::invalid_argument("peg: a char run is not at a word list only");
    n->notAt = list->words;
    mark(list->words->wordByte, Node::kWord);
    for (uint8_t& b : n->bytes)
      if ((b & Node::kMore) != 0 && (b & Node::kWord) != 0) b |= Node::kBoth;
    body = seq(notAhead(run.notAt), body);
  }
  n->composed = named(std::move(name), capture(body));
  n->levels = detail::levelsOf(n->composed.node());
  return P<std::string>(std::move(n));
}

/// Whether `word` is one of the words of `list`, a `wordList`.
inline bool isWordOf(const P<Unit>& list, std::string_view word) {
  const auto* l = dynamic_cast<const detail::WordListNode*>(list.node());
  if (l == nullptr) throw std::invalid_argument("peg: no word list");
  return l->words->wordEnd(word, 0) == word.size() && !word.empty();
}

}  // namespace orvalin::peg
