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

/// Define the literal operands and the names (ExprParserLiterals.cpp) and
/// the array literals (ExprParserArrays.cpp) of `r`; called by `define`.
void defineLiterals(Rules& r, const parser::Grammar& g);
void defineArrays(Rules& r, const parser::Grammar& g);

}  // namespace orvalin::exprParser::detail
