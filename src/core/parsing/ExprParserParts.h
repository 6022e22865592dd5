#pragma once
// What the files that build the expression rules share.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/parsing/ExprParser.h"
#include "core/parsing/Parser.h"

namespace orvalin::exprParser::detail {

/// Widens a rule's node to an Expression, for the choices among operands.
template <class T>
peg::P<ExprPtr> asExpr(const Rule<Ptr<T>>& r) {
  return peg::map(r, [](Ptr<T>&& p) -> ExprPtr { return p; });
}

/// Where a number or a "$" reference can begin: a sign, a digit, ".", the
/// not-a-number word in any letter case, "$".
inline constexpr std::string_view kNumberFirst = "+-.0123456789nN$";

/// `composed`, read in the quiet run by `quiet(ctx, out)` instead where the
/// rules it stands for could not reach the nesting bound within `levels`
/// rule levels. `quiet` must take the same text, build the same value, run
/// the same callbacks, leave the same commit state and fail at the same
/// offset as `composed`; the traced re-run runs `composed`.
template <class T, class F>
struct QuietNode final : peg::detail::Node<T> {
  peg::P<T> composed;
  F quiet;
  int levels;
  QuietNode(peg::P<T> c, F q, int l) : composed(std::move(c)), quiet(std::move(q)), levels(l) {}
  bool run(peg::Ctx& c, T* out) const override {
    if (c.quick(levels)) return quiet(c, out);
    return composed.node()->run(c, out);
  }
  void describe(std::string& out, int depth, bool& compound) const override {
    composed.node()->describe(out, depth, compound);
  }
};
template <class T, class F>
peg::P<T> quietOr(peg::P<T> composed, int levels, F quiet) {
  return peg::P<T>(std::make_shared<QuietNode<T, F>>(std::move(composed), std::move(quiet), levels));
}

/// Define the literal operands and the names (ExprParserLiterals.cpp) and
/// the array literals (ExprParserArrays.cpp) of `r`; called by `define`.
void defineLiterals(Rules& r, const parser::Grammar& g);
void defineArrays(Rules& r, const parser::Grammar& g);

}  // namespace orvalin::exprParser::detail
