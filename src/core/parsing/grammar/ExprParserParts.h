#pragma once
// What the files that build the expression rules share.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/parsing/grammar/ExprParser.h"
#include "core/parsing/grammar/Parser.h"

namespace orvalin::exprParser::detail {

/// Widens a rule's node to an Expression, for the choices among operands.
template <class T> peg::P<ExprPtr> asExpr(const Rule<Ptr<T>>& r) {
  return peg::map(r, [](Ptr<T>&& p) -> ExprPtr { return p; });
}

/// `composed`, read in the quiet run by `quiet(ctx, out)` instead where the
/// rules it stands for could not reach the nesting bound (the levels they
/// nest are read from them once the grammar is complete). `quiet` must take the same text, build the same
/// value, run the same callbacks, leave the same commit state and fail at the same offset as `composed`; the
/// traced re-run runs `composed`.
template <class T, class F> struct QuietNode final : peg::detail::StandInNode<T>, peg::detail::ShortcutBase {
  F quiet;
  int levels = peg::detail::kUnknownLevels;
  QuietNode(peg::P<T> c, F q) : quiet(std::move(q)) { this->composed = std::move(c); }
  void prepare() override { levels = peg::detail::levelsOf(this->composed.node()); }
  std::vector<peg::ShortcutPart> parts() const override { return {}; }
  bool run(peg::Ctx& c, T* out) const override {
    if (c.quick(levels)) return quiet(c, out);
    return this->composed.node()->run(c, out);
  }
};
template <class T, class F> peg::P<T> quietOr(peg::P<T> composed, F quiet) {
  return peg::P<T>(std::make_shared<QuietNode<T, F>>(std::move(composed), std::move(quiet)));
}

/// Define the literal operands and the names (ExprParserLiterals.cpp) and
/// the array literals (ExprParserArrays.cpp) of `r`; called by `define`.
void defineLiterals(Rules& r, const parser::Grammar& g);
void defineArrays(Rules& r, const parser::Grammar& g);

}  // namespace orvalin::exprParser::detail
