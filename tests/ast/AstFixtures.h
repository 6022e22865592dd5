#pragma once
// Small builders for hand-made trees: a token at an offset, with optional
// whitespace around it.
#include <string>

#include "core/parsing/ast/Ast.h"

namespace orvalin::ast::testing {

inline Terminal tok(int32_t index, std::string lexeme, std::string postWs = "", std::string preWs = "") {
  return Terminal(std::move(preWs), index, std::move(lexeme), std::move(postWs));
}

/// A plain identifier expression.
inline Ptr<IdExpression> idExpr(int32_t index, std::string name) {
  return make<IdExpression>(std::nullopt, tok(index, std::move(name)), std::nullopt);
}

/// A number with its unit name right after it, one blank between.
inline Ptr<NumberExpression> number(int32_t index, std::string digits, std::string unit = "m") {
  const int32_t unitAt = index + static_cast<int32_t>(digits.size()) + 1;
  return make<NumberExpression>(tok(index, std::move(digits)), tok(unitAt, std::move(unit)));
}

}  // namespace orvalin::ast::testing
