#pragma once
// The description hooks of the records (text form, field access, children,
// equality, hash), generated from each record's field list. Generating them
// for every record in one file made that file the largest compile of the
// build, so the records are dealt out over kHookParts files
// (AstHooks0.cpp ...): record kind k goes to part hookPart(k). Ast.cpp
// defines the virtual members as calls into Hooks<hookPart(k), k>, and only
// the part file instantiates them.
#include <cstddef>
#include <functional>

#include "core/parsing/ast/Ast.h"

namespace orvalin::ast::hooks {

inline constexpr int kHookParts = 4;
constexpr int hookPart(Kind k) { return static_cast<int>(k) % kHookParts; }

template <int Part, class K> struct Hooks {
  static pprint::Tree tree(const K& v);
  static pprint::Tree field(const K& v, size_t i);
  static void forEachChild(const K& v, const std::function<void(const Node&)>& fn);
  static bool equals(const K& v, const Node& other);
  static size_t hash(const K& v);
};

}  // namespace orvalin::ast::hooks
