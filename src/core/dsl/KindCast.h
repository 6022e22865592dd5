#pragma once
// Casts of tree handles decided by the record's kind tag, for the checks.
#include "core/parsing/Ast.h"

namespace orvalin::dsl {

using ast::kindAs;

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
