#pragma once
// The array literals by the kind tag the checks have read already.
#include "core/parsing/Ast.h"

namespace orvalin::dsl {

/// Whether `kind` is one of the two array literals.
inline bool isArrayKind(ast::Kind kind) {
  return kind == ast::Kind::ArrayExplicitExpression || kind == ast::Kind::ArrayRangesExpression;
}

/// `e`, of kind `kind`, as an array literal, else null.
inline const ast::ArrayExpression* arrayOf(const ast::Expression& e, ast::Kind kind) {
  return isArrayKind(kind) ? static_cast<const ast::ArrayExpression*>(&e) : nullptr;
}

/// `e` as an array literal, else null.
inline const ast::ArrayExpression* arrayOf(const ast::Expression& e) { return arrayOf(e, e.kind()); }

}  // namespace orvalin::dsl
