#pragma once
// Casts of tree handles decided by the record's kind tag: the checks visit
// every node, and a run-time type lookup through the tree's virtual base
// costs more than the check of many a node.
#include <type_traits>

#include "core/parsing/Ast.h"

namespace orvalin::dsl {

namespace detail {
template <class T, class U>
concept StaticDown = requires(const U* p) { static_cast<const T*>(p); };
}  // namespace detail

/// `p` as the concrete record T when its kind is T's, else null.
template <class T, class U>
const T* kindAs(const U* p) {
  static_assert(std::is_final_v<T>, "kindAs names a concrete record");
  if (p == nullptr || p->kind() != T::kKind) return nullptr;
  if constexpr (detail::StaticDown<T, U>) {
    return static_cast<const T*>(p);
  } else {
    return dynamic_cast<const T*>(p);  // through a virtual base: no static path
  }
}
template <class T, class U>
ast::Ptr<T> kindAs(const ast::Ptr<U>& p) {
  return p ? ast::Ptr<T>(kindAs<T>(&*p)) : ast::Ptr<T>();
}

/// Whether `kind` is one of the two array literals.
inline bool isArrayKind(ast::Kind kind) {
  return kind == ast::Kind::ArrayExplicitExpression || kind == ast::Kind::ArrayRangesExpression;
}

/// `e` as an array literal, else null.
inline const ast::ArrayExpression* arrayOf(const ast::Expression& e) {
  return isArrayKind(e.kind()) ? static_cast<const ast::ArrayExpression*>(&e) : nullptr;
}

}  // namespace orvalin::dsl
