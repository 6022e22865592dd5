#pragma once
// Lexeme rules that read their text in one step in the quiet run, and say
// what their value is: a token built around one (peg/Token.h) asks its node.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/parsing/peg/Peg.h"

namespace orvalin::peg {

/// The quiet side of a lexeme rule's node. `quiet` accepts exactly what the
/// rule accepts, assigns the same value (when `out` is not null) and ends,
/// or fails, where the rule does; it may Defer to the rule for any text. On
/// a match it sets `asRead` to whether the value is the text it read.
struct QuietLexeme {
  virtual QuickResult quiet(std::string_view text, size_t pos, std::string* out, bool& asRead) const = 0;
  /// Whether the value is always the text read.
  virtual bool yieldsItsText() const = 0;

 protected:
  ~QuietLexeme() = default;
};

/// The quiet side of `rule`, or null where it has none.
inline const QuietLexeme* quietLexemeOf(const P<std::string>& rule) {
  return dynamic_cast<const QuietLexeme*>(static_cast<const detail::NodeBase*>(rule.node()));
}

namespace detail {

/// How a lexeme node runs: its quiet step where the composed rule could not
/// reach the nesting bound, and in a trace where the composed rule stays on
/// lines before the failure's; else the composed rule. `composed` must not
/// commit or run callbacks, nest at most `levels` rule levels and try
/// nothing past the end of the line holding the later of its start and its
/// end (or failure offset).
inline bool runLexeme(const QuietLexeme& q, const Node<std::string>& composed, int levels, Ctx& c,
                      std::string* out) {
  bool asRead = true;
  if (c.quick(levels)) {
    const QuickResult r = q.quiet(c.input(), c.pos, out, asRead);
    if (r.kind != QuickResult::Defer) {
      c.pos = r.pos;
      return r.kind == QuickResult::Match;
    }
  } else if (c.traceMayQuick(levels)) {
    std::string v;
    const QuickResult r = q.quiet(c.input(), c.pos, out != nullptr ? &v : nullptr, asRead);
    if (r.kind != QuickResult::Defer && c.quickBefore(levels, std::max(r.pos, c.pos))) {
      c.pos = r.pos;
      if (r.kind != QuickResult::Match) return false;
      if (out != nullptr) *out = std::move(v);
      return true;
    }
  }
  return composed.run(c, out);
}

struct LexemeChoiceNode final : QuietLexeme, StandInNode<std::string> {
  std::vector<const QuietLexeme*> quiets;  // of the alternatives, which `composed` holds
  bool verbatim = true;                    // every alternative yields the text it read
  int levels = 0;                          // of the composed rule
  QuickResult quiet(std::string_view in, size_t pos, std::string* out, bool& asRead) const override {
    for (const QuietLexeme* q : quiets) {
      const QuickResult r = q->quiet(in, pos, out, asRead);
      if (r.kind != QuickResult::NoMatch) return r;
    }
    return {QuickResult::NoMatch, pos};  // the choice fails at its start
  }
  bool yieldsItsText() const override { return verbatim; }
  bool run(Ctx& c, std::string* out) const override {
    return runLexeme(*this, *this->composed.node(), levels, c, out);
  }
};

template <class F> struct HandLexemeNode final : QuietLexeme, StandInNode<std::string> {
  F step;
  bool verbatim = false;
  int levels = 0;  // of the composed rule
  explicit HandLexemeNode(F f) : step(std::move(f)) {}
  QuickResult quiet(std::string_view in, size_t pos, std::string* out, bool& asRead) const override {
    return step(in, pos, out, asRead);
  }
  bool yieldsItsText() const override { return verbatim; }
  bool run(Ctx& c, std::string* out) const override {
    return runLexeme(*this, *this->composed.node(), levels, c, out);
  }
};

}  // namespace detail

/// `composed`, read in the quiet run by a hand-written `step`, a function
///   (std::string_view text, size_t pos, std::string* out, bool& asRead) -> QuickResult
/// with the contract of `QuietLexeme::quiet`; `yieldsItsText` as there. Only
/// for a lexeme whose own nodes a profile shows too slow in the quiet run.
template <class F> P<std::string> handLexeme(P<std::string> composed, F step, bool yieldsItsText) {
  if (!composed) throw std::invalid_argument("peg: a hand lexeme of an empty rule");
  auto n = std::make_shared<detail::HandLexemeNode<F>>(std::move(step));
  n->verbatim = yieldsItsText;
  n->levels = detail::levelsOf(composed.node());
  n->composed = std::move(composed);
  return P<std::string>(std::move(n));
}

/// The named rule `name`, the ordered choice of `alternatives`: lexeme rules
/// with quiet sides that commit nowhere. Its quiet step is theirs, in turn.
inline P<std::string> lexemeChoice(std::string name, std::vector<P<std::string>> alternatives) {
  auto n = std::make_shared<detail::LexemeChoiceNode>();
  for (const P<std::string>& a : alternatives) {
    const QuietLexeme* q = quietLexemeOf(a);
    if (q == nullptr) throw std::invalid_argument("peg: a lexeme choice of lexemes with quiet sides only");
    n->quiets.push_back(q);
    n->verbatim = n->verbatim && q->yieldsItsText();
  }
  n->composed =
      named(std::move(name),
            P<std::string>(std::make_shared<detail::AltNode<std::string>>(std::move(alternatives))));
  n->levels = detail::levelsOf(n->composed.node());
  return P<std::string>(std::move(n));
}

}  // namespace orvalin::peg
