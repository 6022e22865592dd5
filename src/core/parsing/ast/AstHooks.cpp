// The description hooks of every record (see AstHooks.h).
#include "core/parsing/ast/AstHooks.h"

namespace orvalin::ast::hooks {

namespace {
// The text form of a few records is not the generated one.
template <class T> void adjustTree(const T&, pprint::Tree&) {}
// The printer shows the three tokens; the text form is just "[3]".
[[maybe_unused]] void adjustTree(const ArrayAccessType& a, pprint::Tree& t) { t.textForm = a.text(); }
}  // namespace

template <class K> pprint::Tree Hooks<K>::tree(const K& v) {
  pprint::Tree t = pprint::recordTree(v);
  adjustTree(v, t);
  return t;
}

template <class K> pprint::Tree Hooks<K>::field(const K& v, size_t i) { return pprint::fieldTree(v, i); }

template <class K> void Hooks<K>::forEachChild(const K& v, const std::function<void(const Node&)>& fn) {
  detail::visitFields(orvalinFields(v), fn);
}

template <class K> bool Hooks<K>::equals(const K& v, const Node& other) {
  const K* same = as<K>(&other);
  return same != nullptr && pprint::fieldsEqual(v, *same);
}

template <class K> size_t Hooks<K>::hash(const K& v) { return pprint::fieldsHash(v); }

#define ORVALIN_AST_INSTANTIATE_HOOKS(k) template struct Hooks<k>;
ORVALIN_AST_KINDS(ORVALIN_AST_INSTANTIATE_HOOKS)
#undef ORVALIN_AST_INSTANTIATE_HOOKS

}  // namespace orvalin::ast::hooks
