#pragma once
// The bodies of the description hooks (see AstHooks.h); included only by the
// part files, each of which instantiates the records of its own part with
//   #define ORVALIN_AST_HOOK_PART <n>
//   #include "core/parsing/ast/AstHooksImpl.h"
#include "core/parsing/ast/AstHooks.h"

namespace orvalin::ast::hooks {

namespace {
// The text form of a few records is not the generated one.
template <class T> void adjustTree(const T&, pprint::Tree&) {}
// The printer shows the three tokens; the text form is just "[3]".
[[maybe_unused]] void adjustTree(const ArrayAccessType& a, pprint::Tree& t) { t.textForm = a.text(); }
}  // namespace

// Every record is instantiated in every part, but outside its own part the
// bodies are empty, and nothing calls them.
template <int Part, class K> constexpr bool kMine = hookPart(K::kKind) == Part;

template <int Part, class K> pprint::Tree Hooks<Part, K>::tree(const K& v) {
  if constexpr (kMine<Part, K>) {
    pprint::Tree t = pprint::recordTree(v);
    adjustTree(v, t);
    return t;
  } else {
    return {};
  }
}

template <int Part, class K> pprint::Tree Hooks<Part, K>::field(const K& v, size_t i) {
  if constexpr (kMine<Part, K>) {
    return pprint::fieldTree(v, i);
  } else {
    return {};
  }
}

template <int Part, class K>
void Hooks<Part, K>::forEachChild(const K& v, const std::function<void(const Node&)>& fn) {
  if constexpr (kMine<Part, K>) detail::visitFields(orvalinFields(v), fn);
}

template <int Part, class K> bool Hooks<Part, K>::equals(const K& v, const Node& other) {
  if constexpr (kMine<Part, K>) {
    const K* same = as<K>(&other);
    return same != nullptr && pprint::fieldsEqual(v, *same);
  } else {
    return false;
  }
}

template <int Part, class K> size_t Hooks<Part, K>::hash(const K& v) {
  if constexpr (kMine<Part, K>) {
    return pprint::fieldsHash(v);
  } else {
    return 0;
  }
}

#define ORVALIN_AST_INSTANTIATE_HOOKS(k) template struct Hooks<ORVALIN_AST_HOOK_PART, k>;
ORVALIN_AST_KINDS(ORVALIN_AST_INSTANTIATE_HOOKS)
#undef ORVALIN_AST_INSTANTIATE_HOOKS

}  // namespace orvalin::ast::hooks
