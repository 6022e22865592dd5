#pragma once
// A text between delimiters, with escapes, read in one loop in the quiet run.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/parsing/peg/Lexeme.h"

namespace orvalin::peg {

/// What a delimited text is made of.
struct Delimited {
  std::string open;   // the delimiter it begins with
  std::string close;  // the one it ends with; its first byte begins no text unless `close` is longer
  char escape = 0;    // the byte an escape begins with (0: none)
  /// For each byte after `escape`: the character the escape stands for in
  /// the value, 0 where that byte makes no escape. Null: any one character
  /// follows `escape`, and the value is the text as read.
  std::shared_ptr<const std::array<char, 256>> decode;
  std::string stops;  // the bytes the text may not hold (besides those above)
};

namespace detail {

struct DelimitedNode final : QuietLexeme, StandInNode<std::string> {
  Delimited d;
  /// What each byte is to the loop: most are text.
  enum Kind : uint8_t { kText, kClose, kEscape, kStop, kWide };
  std::array<uint8_t, 256> kind{};
  int levels = 0;  // of the composed rule

  bool startsAt(std::string_view in, size_t p, std::string_view s) const {
    return in.size() - p >= s.size() && in.compare(p, s.size(), s) == 0;
  }

  QuickResult quiet(std::string_view in, size_t pos, std::string* out, bool& asRead) const override {
    if (pos > in.size() || !startsAt(in, pos, d.open)) return {QuickResult::NoMatch, pos};
    // Only a whole text is read here; one that ends badly is left to the
    // rules, which know where it fails.
    const size_t n = in.size();
    size_t p = pos + d.open.size();
    bool escapes = false;
    for (;;) {
      while (p < n && kind[static_cast<unsigned char>(in[p])] == kText) ++p;
      if (p >= n) break;
      const Kind k = static_cast<Kind>(kind[static_cast<unsigned char>(in[p])]);
      if (k == kClose) {
        if (startsAt(in, p, d.close)) {
          asRead = !escapes || d.decode == nullptr;
          return matched(in, pos, p + d.close.size(), escapes, out);
        }
        ++p;  // the first byte of a longer delimiter that begins none here
      } else if (k == kEscape) {
        if (p + 1 >= n) break;
        size_t len = 1;
        if (d.decode == nullptr) {
          decodeAt(in.data(), n, p + 1, len);
        } else if ((*d.decode)[static_cast<unsigned char>(in[p + 1])] == 0) {
          break;
        }
        escapes = true;
        p += 1 + len;
      } else if (k == kStop) {
        break;
      } else {
        size_t len = 1;
        const char32_t ch = decodeAt(in.data(), n, p, len);
        // Decoded to one of the bytes above (text that is not well-formed).
        if (ch < 0x80 && kind[ch] != kText) break;
        p += len;
      }
    }
    return {QuickResult::Defer, pos};
  }

  QuickResult matched(std::string_view in, size_t pos, size_t end, bool escapes, std::string* out) const {
    if (out == nullptr) return {QuickResult::Match, end};
    if (!escapes || d.decode == nullptr) {
      out->assign(in.data() + pos, end - pos);
      return {QuickResult::Match, end};
    }
    std::string value;
    value.reserve(end - pos);
    for (size_t q = pos; q < end; ++q) {
      if (in[q] == d.escape && q >= pos + d.open.size() && q + d.close.size() < end) {
        value += (*d.decode)[static_cast<unsigned char>(in[q + 1])];  // always an escape here
        ++q;
      } else {
        value += in[q];
      }
    }
    *out = std::move(value);
    return {QuickResult::Match, end};
  }

  bool yieldsItsText() const override { return d.decode == nullptr; }
  bool run(Ctx& c, std::string* out) const override {
    return runLexeme(*this, *this->composed.node(), levels, c, out);
  }
};

}  // namespace detail

/// `composed`, a rule that reads the delimited text `d` and yields it with
/// every escape replaced by what it stands for (the text as read where
/// `d.decode` is null): read in one loop in the quiet run, which leaves
/// every text that does not end well to `composed`.
inline P<std::string> delimited(P<std::string> composed, Delimited d) {
  if (!composed || d.open.empty() || d.close.empty())
    throw std::invalid_argument("peg: a delimited text needs its rule and delimiters");
  auto n = std::make_shared<detail::DelimitedNode>();
  using Node = detail::DelimitedNode;
  for (unsigned b = 0x80; b < 0x100; ++b) n->kind[b] = Node::kWide;
  for (char s : d.stops) n->kind[static_cast<unsigned char>(s)] = Node::kStop;
  if (d.escape != 0) n->kind[static_cast<unsigned char>(d.escape)] = Node::kEscape;
  n->kind[static_cast<unsigned char>(d.close[0])] = Node::kClose;
  n->d = std::move(d);
  n->levels = detail::levelsOf(composed.node());
  n->composed = std::move(composed);
  return P<std::string>(std::move(n));
}

}  // namespace orvalin::peg
