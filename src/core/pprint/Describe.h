#pragma once
// The field-description facility: one declaration per record type lists its
// kind name and its fields in order, and from that single list come
//   - the text form  Kind(f1,f2,...)          (textOf)
//   - structural equality and hashing          (valueEquals, valueHash)
//   - field access by position and by name     (fieldNames, fieldTree)
//   - the pretty-printer's view of the value   (treeOf, see PPrint.h)
//
// Describing a struct (fields are any mix of strings, integers, bools,
// std::optional, std::shared_ptr, std::vector, std::set, std::map, std::pair,
// std::tuple and other described records):
//
//   struct ElementURI { std::string id; std::optional<std::string> description; };
//   ORVALIN_DESCRIBE(ElementURI, id, description)   // same namespace as the type
//
//   or, inside the struct body (hidden friends, works for private fields too):
//   struct CID { std::string module, name;  ORVALIN_FIELDS(CID, module, name) };
//
//   bool same = orvalin::pprint::valueEquals(a, b);
//   std::string t = orvalin::pprint::textOf(a);   // "ElementURI(x,Some(y))"
//   std::string p = orvalin::pprint::pretty(a);   // coloured, indented (PPrint.h)
//
// A type may take over its own text or tree by providing, in its namespace,
//   pprint::Tree orvalinTreeOf(const T&);
// Polymorphic families (the syntax tree) expose the virtual members
// orvalinTree(), orvalinEquals(const Base&) and orvalinHash(); a
// std::shared_ptr<const Base> then prints, compares and hashes by its dynamic
// type.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cutil/FastHash.h"

namespace orvalin::pprint {
struct Tree;
}
namespace orvalin::core {
struct Position;
/// Position(line,col): source positions print wherever records hold them.
pprint::Tree orvalinTreeOf(const Position& p);
}  // namespace orvalin::core

namespace orvalin::pprint {

/// A neutral picture of a value, shared by the text form and the printer.
struct Tree {
  enum class Type {
    Literal,  ///< a leaf: number, boolean, string (quoted by the printer)
    Record,   ///< head = kind name; children named by `names`
    Apply,    ///< head (List, Set, Some, ...) or "" for a tuple; unnamed children
    Infix,    ///< two children joined by `head` (map entries: " -> ")
  };
  Type type = Type::Literal;
  std::string head;                     ///< literal text, kind name, collection name or infix operator
  bool isString = false;                ///< literal that the printer quotes and escapes
  std::vector<std::string_view> names;  ///< field names of a Record
  std::vector<Tree> children;
  std::optional<std::string> textForm;  ///< replaces the generated text form

  static Tree literal(std::string text, bool isString = false) {
    Tree t;
    t.head = std::move(text);
    t.isString = isString;
    return t;
  }
  static Tree apply(std::string head, std::vector<Tree> children = {}) {
    Tree t;
    t.type = Type::Apply;
    t.head = std::move(head);
    t.children = std::move(children);
    return t;
  }
};

/// The text form: records and collections as Head(c1,c2,...), strings raw.
std::string toText(const Tree& tree);
void appendText(const Tree& tree, std::string& out);

/// Splits the stringised field list of the description macros.
std::vector<std::string_view> splitFieldNames(std::string_view list);

/// Thrown by field access outside 0..n-1.
[[noreturn]] void throwFieldIndex(size_t index, size_t count);

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
// Optional-like types that declare themselves (the syntax tree's OptPtr).
template <class T>
  requires requires { typename T::orvalin_optional; }
struct IsOptional<T> : std::true_type {};
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
// Non-owning handles that declare themselves (the syntax tree's Ptr) read as pointers too.
template <class T>
  requires requires { typename T::orvalin_handle; }
struct IsSharedPtr<T> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
// Sequences that declare themselves (the syntax tree's Seq) read as vectors.
template <class T>
  requires requires { typename T::orvalin_sequence; }
struct IsVector<T> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T, class C, class A> struct IsSet<std::set<T, C, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T> struct IsTuple : std::false_type {};
template <class... A> struct IsTuple<std::tuple<A...>> : std::true_type {};
}  // namespace detail

template <class T>
concept Described = requires(const T& v) {
  orvalinFields(v);
  orvalinKind(static_cast<const T*>(nullptr));
  orvalinFieldNames(static_cast<const T*>(nullptr));
};
template <class T>
concept Polymorphic = requires(const T& v) {
  { v.orvalinTree() } -> std::same_as<Tree>;
  { v.orvalinHash() } -> std::convertible_to<size_t>;
  { v.orvalinEquals(v) } -> std::convertible_to<bool>;
};
template <class T>
concept CustomTree = requires(const T& v) {
  { orvalinTreeOf(v) } -> std::same_as<Tree>;
};

template <class T> Tree treeOf(const T& v);
template <class T> bool valueEquals(const T& a, const T& b);
template <class T> size_t valueHash(const T& v);

/// The kind name and the field names in order of a described type.
template <Described T> std::string_view kindOf() { return orvalinKind(static_cast<const T*>(nullptr)); }
template <Described T> const std::vector<std::string_view>& fieldNames() {
  return orvalinFieldNames(static_cast<const T*>(nullptr));
}

/// The tree of a described record: its kind and its fields in order.
template <Described T> Tree recordTree(const T& v) {
  Tree t;
  t.type = Tree::Type::Record;
  t.head = std::string(kindOf<T>());
  const auto& names = fieldNames<T>();
  t.names.assign(names.begin(), names.end());
  std::apply([&](const auto&... f) { (t.children.push_back(treeOf(f)), ...); }, orvalinFields(v));
  return t;
}

/// Field `index` of a described record, as a tree; throws std::out_of_range
/// outside 0..n-1.
template <Described T> Tree fieldTree(const T& v, size_t index) {
  const size_t n = fieldNames<T>().size();
  if (index >= n) throwFieldIndex(index, n);
  Tree out;
  size_t i = 0;
  std::apply([&](const auto&... f) { ((i++ == index ? (void)(out = treeOf(f)) : (void)0), ...); },
             orvalinFields(v));
  return out;
}

template <Described T> bool fieldsEqual(const T& a, const T& b) {
  return std::apply(
      [&](const auto&... fa) {
        return std::apply([&](const auto&... fb) { return (valueEquals(fa, fb) && ...); }, orvalinFields(b));
      },
      orvalinFields(a));
}

template <Described T> size_t fieldsHash(const T& v) {
  size_t h = std::hash<std::string_view>()(kindOf<T>());
  std::apply([&](const auto&... f) { ((h = cutil::hashCombine(h, valueHash(f))), ...); }, orvalinFields(v));
  return h;
}

template <class T> Tree treeOf(const T& v) {
  using D = std::decay_t<T>;
  if constexpr (CustomTree<D>) {
    return orvalinTreeOf(v);
  } else if constexpr (Polymorphic<D>) {
    return v.orvalinTree();
  } else if constexpr (Described<D>) {
    return recordTree(v);
  } else if constexpr (std::is_same_v<D, bool>) {
    return Tree::literal(v ? "true" : "false");
  } else if constexpr (std::is_same_v<D, char>) {
    return Tree::literal(std::string(1, v), true);
  } else if constexpr (std::is_integral_v<D>) {
    return Tree::literal(std::to_string(v));
  } else if constexpr (std::is_floating_point_v<D>) {
    return Tree::literal(std::to_string(v));
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    return Tree::literal(std::string(std::string_view(v)), true);
  } else if constexpr (detail::IsOptional<D>::value) {
    if (!v) return Tree::literal("None");
    return Tree::apply("Some", {treeOf(*v)});
  } else if constexpr (detail::IsSharedPtr<D>::value) {
    if (!v) return Tree::literal("null");
    return treeOf(*v);
  } else if constexpr (detail::IsVector<D>::value || detail::IsSet<D>::value) {
    Tree t = Tree::apply(detail::IsSet<D>::value ? "Set" : "List");
    t.children.reserve(v.size());
    for (const auto& e : v) t.children.push_back(treeOf(e));
    return t;
  } else if constexpr (detail::IsMap<D>::value) {
    Tree t = Tree::apply("Map");
    for (const auto& [k, val] : v) {
      Tree e;
      e.type = Tree::Type::Infix;
      e.head = " -> ";
      e.children.push_back(treeOf(k));
      e.children.push_back(treeOf(val));
      t.children.push_back(std::move(e));
    }
    return t;
  } else if constexpr (detail::IsPair<D>::value) {
    return Tree::apply("", {treeOf(v.first), treeOf(v.second)});
  } else if constexpr (detail::IsTuple<D>::value) {
    Tree t = Tree::apply("");
    std::apply([&](const auto&... e) { (t.children.push_back(treeOf(e)), ...); }, v);
    return t;
  } else {
    static_assert(sizeof(D) == 0, "type is not described; add ORVALIN_DESCRIBE or orvalinTreeOf");
  }
}

template <class T> bool valueEquals(const T& a, const T& b) {
  using D = std::decay_t<T>;
  if constexpr (Polymorphic<D>) {
    return a.orvalinEquals(b);
  } else if constexpr (Described<D>) {
    return fieldsEqual(a, b);
  } else if constexpr (detail::IsOptional<D>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a || valueEquals(*a, *b);
  } else if constexpr (detail::IsSharedPtr<D>::value) {
    if (a == b) return true;
    if (!a || !b) return false;
    return valueEquals(*a, *b);
  } else if constexpr (detail::IsVector<D>::value) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!valueEquals(a[i], b[i])) return false;
    return true;
  } else if constexpr (detail::IsPair<D>::value) {
    return valueEquals(a.first, b.first) && valueEquals(a.second, b.second);
  } else if constexpr (detail::IsTuple<D>::value) {
    return std::apply(
        [&](const auto&... ea) {
          return std::apply([&](const auto&... eb) { return (valueEquals(ea, eb) && ...); }, b);
        },
        a);
  } else {
    return a == b;  // scalars, strings, sets and maps of scalars
  }
}

template <class T> size_t valueHash(const T& v) {
  using D = std::decay_t<T>;
  if constexpr (Polymorphic<D>) {
    return v.orvalinHash();
  } else if constexpr (Described<D>) {
    return fieldsHash(v);  // first, so that a member hash() may call valueHash(*this)
  } else if constexpr (requires {
                         { v.hash() } -> std::convertible_to<size_t>;
                       }) {
    return v.hash();
  } else if constexpr (detail::IsOptional<D>::value) {
    return v ? cutil::hashCombine(1, valueHash(*v)) : 0;
  } else if constexpr (detail::IsSharedPtr<D>::value) {
    return v ? valueHash(*v) : 0;
  } else if constexpr (detail::IsVector<D>::value || detail::IsSet<D>::value) {
    size_t h = 7;
    for (const auto& e : v) h = cutil::hashCombine(h, valueHash(e));
    return h;
  } else if constexpr (detail::IsMap<D>::value) {
    size_t h = 11;
    for (const auto& [k, e] : v) h = cutil::hashCombine(h, cutil::hashCombine(valueHash(k), valueHash(e)));
    return h;
  } else if constexpr (detail::IsPair<D>::value) {
    return cutil::hashCombine(valueHash(v.first), valueHash(v.second));
  } else if constexpr (detail::IsTuple<D>::value) {
    size_t h = 13;
    std::apply([&](const auto&... e) { ((h = cutil::hashCombine(h, valueHash(e))), ...); }, v);
    return h;
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    return std::hash<std::string_view>()(std::string_view(v));
  } else {
    return std::hash<D>()(v);
  }
}

/// The text form of any describable value: Kind(f1,f2,...), Some(x), None,
/// List(a,b), strings raw.
template <class T> std::string textOf(const T& v) { return toText(treeOf(v)); }

}  // namespace orvalin::pprint

// ---- the description macros ----------------------------------------------

#define ORVALIN_PP_EXPAND(x) x
#define ORVALIN_PP_GET(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, N, ...) N
#define ORVALIN_PP_F1(m, x) m(x)
#define ORVALIN_PP_F2(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F1(m, __VA_ARGS__))
#define ORVALIN_PP_F3(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F2(m, __VA_ARGS__))
#define ORVALIN_PP_F4(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F3(m, __VA_ARGS__))
#define ORVALIN_PP_F5(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F4(m, __VA_ARGS__))
#define ORVALIN_PP_F6(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F5(m, __VA_ARGS__))
#define ORVALIN_PP_F7(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F6(m, __VA_ARGS__))
#define ORVALIN_PP_F8(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F7(m, __VA_ARGS__))
#define ORVALIN_PP_F9(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F8(m, __VA_ARGS__))
#define ORVALIN_PP_F10(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F9(m, __VA_ARGS__))
#define ORVALIN_PP_F11(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F10(m, __VA_ARGS__))
#define ORVALIN_PP_F12(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F11(m, __VA_ARGS__))
#define ORVALIN_PP_F13(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F12(m, __VA_ARGS__))
#define ORVALIN_PP_F14(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F13(m, __VA_ARGS__))
#define ORVALIN_PP_F15(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F14(m, __VA_ARGS__))
#define ORVALIN_PP_F16(m, x, ...) m(x), ORVALIN_PP_EXPAND(ORVALIN_PP_F15(m, __VA_ARGS__))
/// Applies m to each of up to 16 arguments, comma-separated.
#define ORVALIN_PP_FOR_EACH(m, ...)                                                                \
  ORVALIN_PP_EXPAND(ORVALIN_PP_GET(                                                                \
      __VA_ARGS__, ORVALIN_PP_F16, ORVALIN_PP_F15, ORVALIN_PP_F14, ORVALIN_PP_F13, ORVALIN_PP_F12, \
      ORVALIN_PP_F11, ORVALIN_PP_F10, ORVALIN_PP_F9, ORVALIN_PP_F8, ORVALIN_PP_F7, ORVALIN_PP_F6,  \
      ORVALIN_PP_F5, ORVALIN_PP_F4, ORVALIN_PP_F3, ORVALIN_PP_F2, ORVALIN_PP_F1)(m, __VA_ARGS__))
#define ORVALIN_PP_MEMBER(f) orvalin_v_.f

// orvalinFields is a template so that its deduced tuple type is worked out
// only where a field list is used, not in every file that sees the record
// (that alone made including the syntax tree twice as costly).
#define ORVALIN_PP_HOOKS(prefix, Type, namesText, ...)                                                \
  template <class OrvalinSelf = Type> prefix inline auto orvalinFields(const Type& orvalin_v_) {      \
    return std::tie(ORVALIN_PP_FOR_EACH(ORVALIN_PP_MEMBER, __VA_ARGS__));                             \
  }                                                                                                   \
  prefix inline std::string_view orvalinKind(const Type*) { return #Type; }                           \
  prefix inline const std::vector<std::string_view>& orvalinFieldNames(const Type*) {                 \
    static const std::vector<std::string_view> names = ::orvalin::pprint::splitFieldNames(namesText); \
    return names;                                                                                     \
  }

/// Describes `Type` (1 to 16 fields) at namespace scope, in the type's namespace.
#define ORVALIN_DESCRIBE(Type, ...) ORVALIN_PP_HOOKS(, Type, #__VA_ARGS__, __VA_ARGS__)
/// Describes the enclosing struct `Type` from inside its body.
#define ORVALIN_FIELDS(Type, ...) ORVALIN_PP_HOOKS(friend, Type, #__VA_ARGS__, __VA_ARGS__)
/// As ORVALIN_FIELDS, with the printed field names given as one comma-separated
/// string (for members whose C++ name differs, such as `break_` for "break").
#define ORVALIN_FIELDS_AS(Type, namesText, ...) ORVALIN_PP_HOOKS(friend, Type, namesText, __VA_ARGS__)
