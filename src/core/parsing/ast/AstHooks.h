#pragma once
// The description hooks of the records (text form, field access, children,
// equality, hash), generated from each record's field list. Ast.cpp defines
// the virtual members as calls into Hooks<K>, and only AstHooks.cpp
// instantiates them.
#include <cstddef>
#include <functional>

#include "core/parsing/ast/Ast.h"

namespace orvalin::ast::hooks {

template <class K> struct Hooks {
  static pprint::Tree tree(const K& v);
  static pprint::Tree field(const K& v, size_t i);
  static void forEachChild(const K& v, const std::function<void(const Node&)>& fn);
  static bool equals(const K& v, const Node& other);
  static size_t hash(const K& v);
};

}  // namespace orvalin::ast::hooks
