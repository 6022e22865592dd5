#pragma once
// The symbol table of one semantic check: a stack of scopes that follows the
// nesting of the elements under check (the top mission or aggregate, nested
// aggregates, behavior statements), and the lookups of names in those scopes,
// among the universals, element URIs, vehicle definitions and units of the
// knowledge base, and of inserted mission scripts.
//
// Lookups never throw for a name that is not found: they return the failure
// record with its candidates. A violated precondition (closing a scope when
// none is open, a plain-name lookup with ":") throws std::logic_error whose
// text begins "requirement failed".
//
// One resolver per check, used on the compile's thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/cutil/FastHash.h"
#include "core/dsl/OrvalinSource.h"
#include "core/dsl/Symbols.h"
#include "core/info/KelvaneDef.h"
#include "core/info/KelvaneDefs.h"
#include "core/parsing/ast/Ast.h"
#include "core/pprint/Describe.h"

namespace orvalin::info {
class BaseInfo;
}  // namespace orvalin::info

namespace orvalin::dsl {

/// The trimmed text of the mission script a reference names, none when there
/// is no such file (the mission registry's resolveMissionText).
using MissionSourceLookup = std::function<std::optional<cutil::TrimmedSource>(std::string_view reference)>;

class NameResolver {
 public:
  /// One scope.
  class Namespace {
   public:
    explicit Namespace(ast::Ptr<ast::NamespaceElem> nse);

    const ast::NamespaceElem& nse() const { return *nse_; }
    const ast::Ptr<ast::NamespaceElem>& nsePtr() const { return nse_; }
    const SymbolMap& usedSettings() const { return tables_->usedSettings; }
    const SymbolMap& settings() const { return tables_->settings; }
    const InsertMap& inserts() const { return tables_->inserts; }
    const TablesMap& aggregates() const { return tables_->aggregates; }
    const TablesMap& behaviors() const { return tables_->behaviors; }

    /// The id in this scope's settings; the failure lists this scope's keys.
    IdLookup resolveId(const std::string& id) const;
    /// The scope's part of a qualified lookup (own settings when the prefix is
    /// this element's id, else an insert's, else an aggregate's settings).
    QidLookup resolveQid(const QID& qid) const;
    /// The entry resolveQid would give, null for a miss (no candidates built).
    SymbolEntryPtr findQid(std::string_view prefix, std::string_view id) const;
    SymbolEntryPtr findQid(const QID& qid) const { return findQid(qid.prefix, qid.id); }
    bool okCalledRefId(const std::string& id) const;
    void addInsert(const std::string& file, const std::string& id, const AstValidationInfo& info,
                   std::shared_ptr<const void> keepAlive = nullptr);
    /// This scope's element id and a snapshot of its tables.
    AstValidationInfo astValidationInfo() const;
    /// A snapshot of the five tables.
    SymbolsPtr symbols() const;

   private:
    friend class NameResolver;
    /// The tables, to be changed: copied first when a snapshot shares them,
    /// so that a snapshot never changes (copy on write).
    Symbols& mutableTables();

    ast::Ptr<ast::NamespaceElem> nse_;
    // Shared with the snapshots taken since the last change.
    std::shared_ptr<Symbols> tables_;
  };

  /// A resolver over the compile's knowledge base. Takes the process's newest
  /// vehicle-definitions manager, loads its definitions when needed and keeps
  /// its behavior map and definition list as they stand now. `missions`
  /// fetches inserted scripts; by default the process's mission registry.
  explicit NameResolver(std::shared_ptr<info::BaseInfo> baseInfo, MissionSourceLookup missions = {});

  /// The aggregate macro whose aggregate is under check; absent otherwise.
  std::optional<ast::Ptr<ast::AggregateMacro>> macroInfo;

  const std::shared_ptr<info::BaseInfo>& baseInfo() const { return baseInfo_; }

  // ---- scopes ---------------------------------------------------------------

  void enterNamespace(ast::Ptr<ast::NamespaceElem> element);
  /// Pops the innermost scope unless it is the only one; an aggregate's or
  /// behavior's tables are then recorded in the (new) innermost scope.
  void exitNamespace();
  const ast::NamespaceElem& currentNamespaceElem() const;
  const ast::Ptr<ast::NamespaceElem>& currentNamespaceElemPtr() const;
  /// Open scopes, outermost first.
  const std::vector<Namespace>& stack() const { return stack_; }

  /// Records a definition in the innermost scope. With `definition` a
  /// SmartDefineArg is attached to `source` first, and the definition node
  /// gets the recorded entry.
  void addDefineArg(const std::string& name, units::UnitPtr unit, bool isOutput,
                    std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo,
                    const ast::Ptr<ast::DefineArgType>& definition = nullptr,
                    const OrvalinSourcePtr& source = nullptr);
  /// Records a setting named by a set or outputArg entry in the innermost scope.
  void addUsedSetting(const std::string& name, units::UnitPtr unit, bool isOutput);
  /// Records an inserted mission's tables. `keepAlive` (the inserted compile's
  /// result) lives as long as the recorded tables: their entries point into
  /// the inserted tree and source.
  void addInsert(const std::string& file, const std::string& id, const AstValidationInfo& info,
                 std::shared_ptr<const void> keepAlive = nullptr);

  // ---- lookups in the scopes ----------------------------------------------------

  /// `id` must not contain ":".
  IdLookup resolveId(const std::string& id) const;
  /// The entry resolveId finds, null for a miss (no candidates built).
  SymbolEntryPtr findId(std::string_view id) const;
  QidLookup resolveQid(const QID& qid) const;
  /// Whether resolveQid finds the qid, without building a miss's candidate
  /// list (which costs a copy of the scope's names).
  bool hasQid(const QID& qid) const;
  /// Some open scope has `id` among its inserts or aggregates.
  bool okCalledRefId(const std::string& id) const;
  /// The maps of all open scopes merged; an outer scope wins a shared key.
  SymbolMap getAllSettings() const;
  /// Calls `fn(name, entry)` for each entry getAllSettings would hold, without
  /// building the merged map (in no particular order).
  void forEachSetting(const std::function<void(const std::string&, const SymbolEntryPtr&)>& fn) const;
  InsertMap getAllInserts() const;
  TablesMap getAllAggregates() const;
  /// The innermost scope's id and tables.
  AstValidationInfo astValidationInfo() const;

  // ---- lookups beyond the scopes ------------------------------------------------

  /// Universals (prefix "Universal" only), element URIs, the scopes, vehicle
  /// definitions, in that order.
  PrefixedLookup resolvePrefixedId(const QID& qid) const;
  /// What resolvePrefixedId finds, its entry null for a miss (no qid made,
  /// no candidates built).
  struct Prefixed {
    SymbolEntryPtr se;
    bool isArg = false;
  };
  Prefixed findPrefixed(std::string_view prefix, std::string_view id) const;
  /// The candidates resolvePrefixedId offers for a qid it does not find.
  std::vector<std::string> prefixedCandidates(const QID& qid) const;
  /// Sorted printed qids of the vehicle definitions sharing the qid's dot
  /// prefix, else its colon prefix.
  std::vector<std::string> getExpectedListForUnresolvedQID(const QID& qid) const;
  UnitLookup validateUnits(const std::string& name) const;
  ScriptLookup resolveMissionScript(const std::string& name) const;

  // ---- behaviors ------------------------------------------------------------

  BehaviorLookup resolveBehavior(const std::string& behaviorId) const;
  /// The setting named by `idExpr` of the behavior of the innermost scope.
  SettingLookup resolveBehaviorSetting(const ast::IdExpression& idExpr) const;
  SettingLookup resolveBehaviorSetting(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                                       const ast::IdExpression& idExpr) const;
  /// The definition the two lookups above find, null when they fail (no
  /// candidates built, no copy made). Their value is a copy of it whose
  /// resolvedId is settingResolvedId(*def).
  const info::SymbolAndUnitInfo* findBehaviorSetting(const ast::IdExpression& idExpr) const;
  const info::SymbolAndUnitInfo* findBehaviorSetting(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                                                     const ast::IdExpression& idExpr) const;
  /// The resolved id of a setting of the innermost scope's behavior.
  std::string settingResolvedId(const info::SymbolAndUnitInfo& def) const;

  const info::KelvaneDefs::BehaviorMap& behaviors() const { return behaviors_; }
  const std::vector<info::KelvaneDef>& allKelvaneDefs() const { return allKelvaneDefs_; }

 private:
  Namespace& innermost();
  const Namespace& innermost() const;
  const std::vector<std::string>& universalNames() const;

  Prefixed findUniversal(std::string_view prefix, std::string_view id) const;

  // Qualified names as keys, looked up by views of their two parts.
  struct QidView {
    std::string_view prefix;
    std::string_view id;
  };
  struct QidHash {
    using is_transparent = void;
    size_t operator()(const QidView& q) const {
      return cutil::hashCombine(cutil::fastHash(q.prefix), cutil::fastHash(q.id));
    }
    size_t operator()(const QID& q) const { return (*this)(QidView{q.prefix, q.id}); }
  };
  struct QidEq {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
      return std::string_view(a.id) == b.id && std::string_view(a.prefix) == b.prefix;
    }
  };
  using EntryCache = std::unordered_map<QID, SymbolEntryPtr, QidHash, QidEq>;

  // A used setting's entry by scope element id, name, the name of its unit
  // and output flag.
  struct UsedKey {
    std::string prefix;
    std::string name;
    units::NameId unit;
    bool isOutput;
  };
  struct UsedView {
    std::string_view prefix;
    std::string_view name;
    units::NameId unit;
    bool isOutput;
  };
  struct UsedHash {
    using is_transparent = void;
    template <class K> size_t operator()(const K& k) const {
      size_t h = cutil::hashCombine(cutil::fastHash(k.prefix), cutil::fastHash(k.name));
      h = cutil::hashCombine(h, k.unit);
      return h ^ static_cast<size_t>(k.isOutput);
    }
  };
  struct UsedEq {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
      return a.unit == b.unit && a.isOutput == b.isOutput && std::string_view(a.name) == b.name &&
             std::string_view(a.prefix) == b.prefix;
    }
  };

  std::shared_ptr<info::BaseInfo> baseInfo_;
  MissionSourceLookup missions_;
  std::vector<Namespace> stack_;  // outermost first
  /// The table `of` gives of each open scope, merged innermost first so that
  /// an outer scope's entry replaces an inner one's.
  template <class Of> auto mergedOverScopes(Of of) const;
  std::shared_ptr<info::KelvaneDefs> kelvaneDefs_;
  info::KelvaneDefs::BehaviorMap behaviors_;
  std::vector<info::KelvaneDef> allKelvaneDefs_;
  // What no scope changes is looked up once per check: the entries of the
  // universals, element URIs and vehicle definitions a qualified name finds
  // (null: none), so that every use of one shares one entry and one unit.
  mutable std::optional<std::vector<std::string>> universalNames_;
  mutable EntryCache universals_;
  struct OutsideEntries {
    SymbolEntryPtr uri;  // null: no element URI
    SymbolEntryPtr def;  // null: no vehicle definition (once looked up)
    bool defLooked = false;
  };
  mutable std::unordered_map<QID, OutsideEntries, QidHash, QidEq> outside_;
  // The entries of used settings: behaviors that set the same names to
  // values of the same unit share them.
  std::unordered_map<UsedKey, SymbolEntryPtr, UsedHash, UsedEq> usedEntries_;
};

}  // namespace orvalin::dsl
