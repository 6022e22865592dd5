#pragma once
// The value records of name resolution: one symbol, the frozen tables of one
// scope, what a successful check hands on, and the results of the lookups.
//
// All records are immutable once made and shared through `std::shared_ptr<const
// ...>`; equality is structural (over the pointed-to values), so two tables
// built apart compare equal when they hold equal entries.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/cutil/FastHash.h"
#include "core/cutil/SourceFiles.h"
#include "core/dsl/SmartInterface.h"
#include "core/dsl/TablesMap.h"
#include "core/info/KelvaneDef.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/Units.h"
#include "core/pprint/Describe.h"

namespace orvalin::dsl {

using info::QID;

/// One symbol: an argument, an output or a behavior setting used in a block,
/// or the entry a lookup outside the mission's scopes builds.
struct SymbolEntry {
  /// The defining scope element's id and the symbol's name (or the qualified
  /// name that was asked for).
  QID qid;
  /// Never null.
  units::UnitPtr unitInfo;
  bool isOutput = false;
  std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo;
  /// The annotation of the definition (always a SmartDefineArg); present only
  /// for entries recorded from a definition of the source under check.
  std::shared_ptr<const Smart> smartDefinition;
  /// The owner of the tree `arrayInfo` points into, for an entry recorded
  /// from an inserted mission's tables; null for the mission's own entries,
  /// whose tree is kept by the compile (an entry is reachable from its own
  /// tree's annotations, so it must never own that tree). Not part of the
  /// value.
  std::shared_ptr<const void> arrayHome;

  SymbolEntry(QID qid, units::UnitPtr unitInfo, bool isOutput,
              std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo,
              std::shared_ptr<const Smart> smartDefinition);

  /// Structural, including the definition annotation.
  bool operator==(const SymbolEntry& o) const {
    return qid == o.qid && *unitInfo == *o.unitInfo && isOutput == o.isOutput &&
           sameArray(arrayInfo, o.arrayInfo) &&
           (smartDefinition == o.smartDefinition ||
            (smartDefinition && o.smartDefinition && *smartDefinition == *o.smartDefinition));
  }
  size_t hash() const {
    size_t h = qid.hash();
    h = cutil::hashCombine(h, unitInfo->hash());
    h = cutil::hashCombine(h, isOutput ? 1 : 0);
    h = cutil::hashCombine(h, arrayInfo ? (*arrayInfo)->hash() : 0);
    return cutil::hashCombine(h, smartDefinition ? smartDefinition->hash() : 0);
  }
  std::string toString() const;

 private:
  static bool sameArray(const std::optional<ast::Ptr<ast::ArrayDeclType>>& a,
                        const std::optional<ast::Ptr<ast::ArrayDeclType>>& b) {
    return a.has_value() == b.has_value() && (!a || **a == **b);
  }
};
using SymbolEntryPtr = std::shared_ptr<const SymbolEntry>;

/// Name to symbol; a scope's maps are sorted by key.
using SymbolMap = std::map<std::string, SymbolEntryPtr, std::less<>>;
/// Insert name to (file name as written, without quotes; the inserted tables).
using InsertMap = std::map<std::string, std::pair<std::string, SymbolsPtr>, std::less<>>;
// TablesMap (TablesMap.h): aggregate name or behavior id to its tables.

/// The five frozen tables of one scope.
struct Symbols {
  SymbolMap usedSettings;
  SymbolMap settings;
  InsertMap inserts;
  TablesMap aggregates;
  TablesMap behaviors;

  bool operator==(const Symbols& o) const {
    return sameMap(usedSettings, o.usedSettings) && sameMap(settings, o.settings) &&
           sameMap(inserts, o.inserts) && sameTables(aggregates, o.aggregates) &&
           sameTables(behaviors, o.behaviors);
  }
  size_t hash() const {
    size_t h = 0x5b;
    for (const auto& [k, v] : usedSettings) h = cutil::hashCombine(h, mix(k, v->hash()));
    for (const auto& [k, v] : settings) h = cutil::hashCombine(h, mix(k, v->hash()));
    for (const auto& [k, v] : inserts) h = cutil::hashCombine(h, mix(k, mix(v.first, v.second->hash())));
    h = cutil::hashCombine(h, tablesHash(aggregates));
    return cutil::hashCombine(h, tablesHash(behaviors));
  }

 private:
  template <class T>
  static bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
  }
  template <class A, class B> static bool sameValue(const std::pair<A, B>& a, const std::pair<A, B>& b) {
    return a.first == b.first && sameValue(a.second, b.second);
  }
  template <class M> static bool sameMap(const M& a, const M& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i->first != j->first || !sameValue(i->second, j->second)) return false;
    return true;
  }
  // The nested tables: equal entries whatever the order they were recorded in.
  static bool sameTables(const TablesMap& a, const TablesMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a) {
      const auto it = b.find(k);
      if (it == b.end() || !sameValue(v, it->second)) return false;
    }
    return true;
  }
  static size_t tablesHash(const TablesMap& m) {
    size_t sum = m.size();
    for (const auto& [k, v] : m) sum += mix(k, v->hash());
    return sum;
  }
  static size_t mix(const std::string& k, size_t h) {
    return cutil::hashCombine(std::hash<std::string>()(k), h);
  }
};

/// What a successful check hands on: the top element's id ("" for an unnamed
/// aggregate) and the tables of its scope.
struct AstValidationInfo {
  std::string id;
  SymbolsPtr symbols;  ///< never null

  AstValidationInfo(std::string id_, SymbolsPtr symbols_)
      : id(std::move(id_)), symbols(symbols_ ? std::move(symbols_) : std::make_shared<const Symbols>()) {}
  bool operator==(const AstValidationInfo& o) const { return id == o.id && *symbols == *o.symbols; }
  size_t hash() const { return cutil::hashCombine(std::hash<std::string>()(id), symbols->hash()); }
};

/// A prefixed name found: the entry and whether it came from the mission's own
/// scopes (rather than universals, element URIs or vehicle definitions).
struct Resolved {
  SymbolEntryPtr se;
  bool isArg = false;
  bool operator==(const Resolved& o) const { return isArg == o.isArg && *se == *o.se; }
};

/// A plain name (or behavior id, setting, mission reference) not found, with
/// the candidates offered in the error message.
struct NotResolved {
  std::string id;
  std::vector<std::string> expectedList;
  bool operator==(const NotResolved&) const = default;
};

/// A qualified name not found, with its candidates.
struct NotResolvedQid {
  QID qid;
  std::vector<std::string> expectedList;
  bool operator==(const NotResolvedQid&) const = default;
};

/// Either the failure record of a lookup or its value. Lookups never throw for
/// a name that is not found.
template <class Failure, class Value> class Lookup {
 public:
  Lookup(Value v) : v_(std::in_place_index<1>, std::move(v)) {}    // NOLINT: implicit by design
  Lookup(Failure f) : v_(std::in_place_index<0>, std::move(f)) {}  // NOLINT: implicit by design

  bool found() const { return v_.index() == 1; }
  explicit operator bool() const { return found(); }
  /// Requires found().
  const Value& value() const {
    if (!found()) throw std::logic_error("requirement failed: lookup has no value");
    return std::get<1>(v_);
  }
  const Value& operator*() const { return value(); }
  const Value* operator->() const { return &value(); }
  /// Requires !found().
  const Failure& failure() const {
    if (found()) throw std::logic_error("requirement failed: lookup has a value");
    return std::get<0>(v_);
  }

 private:
  std::variant<Failure, Value> v_;
};

using IdLookup = Lookup<NotResolved, SymbolEntryPtr>;
using QidLookup = Lookup<NotResolvedQid, SymbolEntryPtr>;
using PrefixedLookup = Lookup<NotResolvedQid, Resolved>;
using ScriptLookup = Lookup<NotResolved, cutil::TrimmedSource>;
using BehaviorLookup = Lookup<NotResolved, std::shared_ptr<const info::ResolvedBehavior>>;
using SettingLookup = Lookup<NotResolved, info::SymbolAndUnitInfo>;
/// A unit name: the known unit names when it is unknown, else its unit.
using UnitLookup = Lookup<std::vector<std::string>, units::UnitInfo>;

}  // namespace orvalin::dsl
