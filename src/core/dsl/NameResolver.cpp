/*
 * Answers what a plain or qualified name stands for while a tree is checked, using a stack of open
 * scopes. enterNamespace pushes a scope, the add methods fill the innermost one, and exitNamespace
 * files the tables of a closed aggregate or behavior in the scope around it. Plain names are
 * searched from the innermost scope outwards; qualified names may also come from element URIs,
 * universals and vehicle definitions, whose entries are cached here. Scope tables are shared and
 * copied before a change, so a snapshot costs only a pointer and never sees later additions.
 */
#include "core/dsl/NameResolver.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Logger.h"
#include "core/dsl/Smart.h"
#include "core/info/BaseInfo.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "core/session/Missions.h"

namespace orvalin::dsl {

namespace {

// For broken preconditions of the caller only. A name the user got wrong is an ordinary result
// (NotResolved or NotResolvedQid), not an exception.
[[noreturn]] void requirementFailed(const std::string& detail) {
  throw std::logic_error(detail.empty() ? std::string("requirement failed")
                                        : "requirement failed: " + detail);
}

std::vector<std::string> keysOf(const SymbolMap& m) {
  std::vector<std::string> keys;
  keys.reserve(m.size());
  for (const auto& [k, v] : m) keys.push_back(k);
  return keys;
}

/// A copy of a recorded symbol under the qid it was asked for, without its
/// definition annotation.
SymbolEntryPtr reachedThrough(std::string_view prefix, std::string_view id, const SymbolEntry& found) {
  // A setting x that an inserted mission recorded under its own name comes back as `ins:x` when it
  // was asked for through the insert id `ins`.
  return std::make_shared<const SymbolEntry>(QID(std::string(prefix), std::string(id)), found.unitInfo,
                                             found.isOutput, found.arrayInfo, nullptr);
}

}  // namespace

// ---- one scope ------------------------------------------------------------------

namespace {
// The tables of every scope that records nothing (most aggregates): one
// shared record rather than one per scope. Never changed: a scope copies it
// before its first change.
const std::shared_ptr<Symbols>& emptyTables() {
  // This static pointer holds one count itself, so a scope that still uses the empty record sees a
  // count of at least two and copies before it writes.
  static const std::shared_ptr<Symbols> empty = std::make_shared<Symbols>();
  return empty;
}
}  // namespace

NameResolver::Namespace::Namespace(ast::Ptr<ast::NamespaceElem> nse)
    : nse_(std::move(nse)), tables_(emptyTables()) {
  // Tests the member, since the parameter has been moved from by now.
  if (!nse_) requirementFailed("scope of no element");
}

// Each change to a scope's tables has to go through here. The reference must not be kept across a
// call of symbols(): a write through it would then show up in the snapshot.
Symbols& NameResolver::Namespace::mutableTables() {
  // A count above one means a snapshot (or the shared empty record) would
  // see the change. Scopes and their snapshots live on the compile's thread.
  if (tables_.use_count() > 1) tables_ = std::make_shared<Symbols>(*tables_);
  return *tables_;
}

IdLookup NameResolver::Namespace::resolveId(const std::string& id) const {
  const SymbolMap& settings = tables_->settings;
  const auto it = settings.find(id);
  if (it != settings.end()) return it->second;
  return NotResolved{id, keysOf(settings)};
}

QidLookup NameResolver::Namespace::resolveQid(const QID& qid) const {
  // Candidates are offered only when the prefix is this scope's own id. A miss behind an insert or
  // aggregate prefix gives an empty list.
  if (SymbolEntryPtr found = findQid(qid)) return found;
  if (qid.prefix == nse_->id) return NotResolvedQid{qid, keysOf(tables_->settings)};
  return NotResolvedQid{qid, {}};
}

SymbolEntryPtr NameResolver::Namespace::findQid(std::string_view prefix, std::string_view id) const {
  const Symbols& t = *tables_;
  // The scope's own id settles the matter: the entry comes back as recorded, and on a miss no
  // insert or aggregate of the same name is tried.
  if (prefix == nse_->id) {
    const auto it = t.settings.find(id);
    return it != t.settings.end() ? it->second : nullptr;
  }
  // Inserts go before aggregates. If an insert has this prefix but lacks the id, an aggregate with
  // the same prefix still gets its turn.
  if (const auto ins = t.inserts.find(prefix); ins != t.inserts.end()) {
    const SymbolMap& s = ins->second.second->settings;
    if (const auto it = s.find(id); it != s.end()) return reachedThrough(prefix, id, *it->second);
  }
  if (const auto agg = t.aggregates.find(prefix); agg != t.aggregates.end()) {
    const SymbolMap& s = agg->second->settings;
    if (const auto it = s.find(id); it != s.end()) return reachedThrough(prefix, id, *it->second);
  }
  return nullptr;
}

bool NameResolver::Namespace::okCalledRefId(const std::string& id) const {
  return tables_->inserts.count(id) != 0 || tables_->aggregates.count(id) != 0;
}

namespace {
// A copy of `tables` whose array entries keep `home`, the owner of the tree
// their bounds lie in, so they stay readable wherever the entries go (the
// annotations of the including tree, its hover texts). Tables of nested
// inserts were made so when they were recorded and are shared as they are.
SymbolsPtr rehome(const SymbolsPtr& tables, const std::shared_ptr<const void>& home) {
  if (!tables) return tables;
  auto entries = [&](const SymbolMap& in) {
    SymbolMap out;
    for (const auto& [name, entry] : in) {
      // Only an array entry without a home is copied. One that already has a home keeps it,
      // because its bounds lie in another tree, and entries without array information are shared.
      if (entry && entry->arrayInfo && !entry->arrayHome) {
        auto copy = std::make_shared<SymbolEntry>(*entry);
        copy->arrayHome = home;
        out.emplace(name, std::move(copy));
      } else {
        out.emplace(name, entry);
      }
    }
    return out;
  };
  // Aggregates and behaviors belong to the same tree as the tables around them, so they get the
  // same home, down through all levels.
  auto nested = [&](const TablesMap& in) {
    TablesMap out;
    for (const auto& [name, t] : in) out.emplace(name, rehome(t, home));
    return out;
  };
  return std::make_shared<const Symbols>(Symbols{entries(tables->usedSettings), entries(tables->settings),
                                                 tables->inserts, nested(tables->aggregates),
                                                 nested(tables->behaviors)});
}
}  // namespace

void NameResolver::Namespace::addInsert(const std::string& file, const std::string& id,
                                        const AstValidationInfo& info,
                                        std::shared_ptr<const void> keepAlive) {
  SymbolsPtr tables = info.symbols;
  if (keepAlive) {
    // One handle that owns both the tables and what they point into.
    const auto both = std::make_shared<const std::pair<SymbolsPtr, std::shared_ptr<const void>>>(
        rehome(info.symbols, keepAlive), keepAlive);
    // Aliasing constructor: the pointer leads to the tables while the count is that of `both`, so
    // whoever holds the tables also keeps `keepAlive` alive.
    tables = SymbolsPtr(both, both->first.get());
  }
  // A second insert under the same id replaces the first.
  mutableTables().inserts.insert_or_assign(id, std::make_pair(file, std::move(tables)));
}

// Handing out the pointer raises its count, and that is what makes the next mutableTables() copy
// instead of changing the snapshot.
SymbolsPtr NameResolver::Namespace::symbols() const { return tables_; }

AstValidationInfo NameResolver::Namespace::astValidationInfo() const {
  return AstValidationInfo(nse_->id, symbols());
}

// ---- the resolver -------------------------------------------------------------------

NameResolver::NameResolver(std::shared_ptr<info::BaseInfo> baseInfo, MissionSourceLookup missions)
    : baseInfo_(std::move(baseInfo)), missions_(std::move(missions)) {
  if (!baseInfo_) requirementFailed("NameResolver without knowledge base");
  kelvaneDefs_ = info::KelvaneDefs::current();
  if (!kelvaneDefs_) requirementFailed("no vehicle definitions manager");
  // Preparation comes before the two reads below, whose results serve the behavior lookups and the
  // candidate lists.
  kelvaneDefs_->prepareKelvaneDefsIfNotAlready();
  behaviors_ = kelvaneDefs_->getBehaviors();
  allKelvaneDefs_ = kelvaneDefs_->getAllKelvaneDefs();
}

// Every add method goes through this, so a scope must have been entered before anything is
// recorded.
NameResolver::Namespace& NameResolver::innermost() {
  if (stack_.empty()) requirementFailed("no open scope");
  return stack_.back();
}

const NameResolver::Namespace& NameResolver::innermost() const {
  if (stack_.empty()) requirementFailed("no open scope");
  return stack_.back();
}

void NameResolver::enterNamespace(ast::Ptr<ast::NamespaceElem> element) {
  stack_.emplace_back(std::move(element));
}

namespace {
// How many statements of `elem` are of one of `kinds`: the size its table of
// nested aggregates or behaviors is given at once, so that a mission of many
// aggregates fills it without growing it again and again.
size_t statementsOfKind(const ast::NamespaceElem& elem, std::initializer_list<ast::Kind> kinds) {
  // Only these two kinds may be cast to MissionElem below; any other element counts as zero.
  if (elem.kind() != ast::Kind::MissionType && elem.kind() != ast::Kind::AggregateType) return 0;
  size_t n = 0;
  for (const auto& statement : static_cast<const ast::MissionElem&>(elem).choices)
    n += std::find(kinds.begin(), kinds.end(), statement->kind()) != kinds.end() ? 1 : 0;
  return n;
}
}  // namespace

void NameResolver::exitNamespace() {
  if (stack_.empty()) requirementFailed("");
  const Namespace& s = stack_.back();
  // Kind, id and tables are taken out now, because pop_back() below destroys the scope that `s`
  // refers to.
  const ast::Kind kind = s.nse().kind();
  const bool isAggregate = kind == ast::Kind::AggregateType;
  const bool isBehavior = kind == ast::Kind::Behavior;
  SymbolsPtr closed;
  const ast::Text id = s.nse().id;  // a view into the tree, which outlives the scope
  // The closed scope's tables move into the enclosing scope as they are; an
  // only scope stays open and changes only after this snapshot.
  if (isAggregate || isBehavior) closed = s.symbols();
  // With mission M around aggregate A, closing A files its tables under "A" in M. Closing M as the
  // only scope pops and files nothing, so astValidationInfo() can still read it afterwards.
  if (stack_.size() >= 2) stack_.pop_back();
  if (!closed) return;
  // If the only scope is itself an aggregate or behavior, `closed` is this scope's own record. The
  // extra count it holds forces a copy here, so the record never comes to contain itself.
  Symbols& into = stack_.back().mutableTables();
  TablesMap& table = isAggregate ? into.aggregates : into.behaviors;
  // The statements are counted only while the table is empty; the insertion below fills it, so
  // later siblings skip the walk.
  if (table.empty()) {
    table.reserve(isAggregate ? statementsOfKind(stack_.back().nse(), {ast::Kind::MATypeChoiceAggregate,
                                                                       ast::Kind::MATypeChoiceAggregateMacro})
                              : statementsOfKind(stack_.back().nse(), {ast::Kind::MATypeChoiceBehavior}));
  }
  table.insert_or_assign(id, std::move(closed));
}

const ast::NamespaceElem& NameResolver::currentNamespaceElem() const { return innermost().nse(); }

const ast::Ptr<ast::NamespaceElem>& NameResolver::currentNamespaceElemPtr() const {
  return innermost().nsePtr();
}

void NameResolver::addDefineArg(const std::string& name, units::UnitPtr unit, bool isOutput,
                                std::optional<ast::Ptr<ast::ArrayDeclType>> arrayInfo,
                                const ast::Ptr<ast::DefineArgType>& definition,
                                const OrvalinSourcePtr& source) {
  Namespace& s = innermost();
  const ast::NamespaceElem& e = s.nse();
  std::shared_ptr<Smart> smart;
  // The annotation needs both the tree node and a source to attach it to; without either, the
  // argument is recorded with a null annotation.
  if (definition && source) {
    smart = std::make_shared<SmartDefineArg>(*definition, isOutput, " in " + e.what + " `" + e.id + "`");
    source->addSmart(smart);
  }
  auto entry = std::make_shared<const SymbolEntry>(QID(e.id, name), std::move(unit), isOutput,
                                                   std::move(arrayInfo), smart);
  // An argument goes into both tables: `settings` makes it resolvable, `usedSettings` lists it
  // among the settings in use. A repeated name replaces the earlier entry.
  Symbols& t = s.mutableTables();
  t.settings.insert_or_assign(name, entry);
  t.usedSettings.insert_or_assign(name, entry);
  // The tree node receives the same entry object as the tables, not a copy.
  if (definition && source) definition->symbolEntryOpt = entry;
}

void NameResolver::addUsedSetting(const std::string& name, units::UnitPtr unit, bool isOutput) {
  Namespace& s = innermost();
  // This has to come before nameId() is called on the unit, as a null unit is accepted here.
  if (!unit) unit = units::UnknownUnitInfo();  // as the entry's constructor would
  const std::string& prefix = s.nse().id;
  const units::NameId unitName = unit->nameId();
  // The cache lets repeated uses of a setting share one entry. The key covers scope id, name, unit
  // name and output flag, and the lookup uses a view of it, so a hit builds no strings.
  auto known = usedEntries_.find(UsedView{prefix, name, unitName, isOutput});
  // Units of one name read from different places (a unit literal, an element
  // URI) may differ in their other fields: only an equal unit shares the entry.
  if (known == usedEntries_.end() || !(*known->second->unitInfo == *unit)) {
    auto entry = std::make_shared<const SymbolEntry>(QID(prefix, name), std::move(unit), isOutput,
                                                     std::nullopt, nullptr);
    // The new entry takes over the cache slot when the units differ; tables that hold the older
    // entry keep it.
    known = usedEntries_.insert_or_assign(UsedKey{prefix, name, unitName, isOutput}, std::move(entry)).first;
  }
  // Goes into `usedSettings` only, so findId() and resolveId() do not find a name recorded just by
  // use.
  s.mutableTables().usedSettings.insert_or_assign(name, known->second);
}

void NameResolver::addInsert(const std::string& file, const std::string& id, const AstValidationInfo& info,
                             std::shared_ptr<const void> keepAlive) {
  innermost().addInsert(file, id, info, std::move(keepAlive));
}

// The same search as resolveId(), but a miss is a null pointer and no candidate list is built.
// Qualified names are refused; they belong to resolveQid() or findPrefixed().
SymbolEntryPtr NameResolver::findId(std::string_view id) const {
  if (id.find(':') != std::string::npos) requirementFailed(":resolveId: id=" + std::string(id));
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    const auto found = it->settings().find(id);
    if (found != it->settings().end()) return found->second;
  }
  return nullptr;
}

IdLookup NameResolver::resolveId(const std::string& id) const {
  if (id.find(':') != std::string::npos) requirementFailed(":resolveId: id=" + id);
  // The innermost definition wins: with x in both mission M and the open aggregate A, the entry of
  // A is returned.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    const auto it2 = it->settings().find(id);
    if (it2 != it->settings().end()) return it2->second;
  }
  // The outermost scope's names first.
  std::vector<std::string> candidates;
  // Nothing removes duplicates, so a name defined in two open scopes appears twice.
  for (const Namespace& s : stack_)
    for (const auto& [k, v] : s.settings()) candidates.push_back(k);
  return NotResolved{id, std::move(candidates)};
}

QidLookup NameResolver::resolveQid(const QID& qid) const {
  std::vector<std::vector<std::string>> misses;  // innermost first
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    QidLookup r = it->resolveQid(qid);
    if (r) return r;
    misses.push_back(r.failure().expectedList);
  }
  // The misses were gathered from the inside out; walking them backwards puts the outermost
  // scope's names first, as in resolveId().
  std::vector<std::string> candidates;
  for (auto it = misses.rbegin(); it != misses.rend(); ++it)
    candidates.insert(candidates.end(), it->begin(), it->end());
  return NotResolvedQid{qid, std::move(candidates)};
}

bool NameResolver::hasQid(const QID& qid) const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->findQid(qid)) return true;
  return false;
}

bool NameResolver::okCalledRefId(const std::string& id) const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->okCalledRefId(id)) return true;
  return false;
}

template <class Of> auto NameResolver::mergedOverScopes(Of of) const {
  if (stack_.empty()) requirementFailed("no open scope");
  std::remove_cvref_t<decltype(of(stack_.front()))> all;
  // Later assignments overwrite earlier ones, so the outermost scope wins, the reverse of
  // findId(). With x in mission M and in aggregate A inside it, the merged map holds the entry of
  // M.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    for (const auto& [k, v] : of(*it)) all.insert_or_assign(k, v);
  return all;
}

SymbolMap NameResolver::getAllSettings() const {
  return mergedOverScopes([](const Namespace& n) -> const SymbolMap& { return n.settings(); });
}

// Visits the same names and entries as getAllSettings() without building a merged map. `fn` runs
// while a scope's table is being walked, so it must not add settings to the resolver.
void NameResolver::forEachSetting(
    const std::function<void(const std::string&, const SymbolEntryPtr&)>& fn) const {
  if (stack_.empty()) requirementFailed("no open scope");
  // Outermost first; a name already met belongs to an outer scope, which wins.
  for (size_t i = 0; i < stack_.size(); ++i) {
    for (const auto& [name, entry] : stack_[i].settings()) {
      bool shadowedByOuter = false;
      for (size_t j = 0; j < i && !shadowedByOuter; ++j)
        shadowedByOuter = stack_[j].settings().count(name) != 0;
      if (!shadowedByOuter) fn(name, entry);
    }
  }
}

InsertMap NameResolver::getAllInserts() const {
  return mergedOverScopes([](const Namespace& n) -> const InsertMap& { return n.inserts(); });
}

TablesMap NameResolver::getAllAggregates() const {
  return mergedOverScopes([](const Namespace& n) -> const TablesMap& { return n.aggregates(); });
}

AstValidationInfo NameResolver::astValidationInfo() const { return innermost().astValidationInfo(); }

// ---- beyond the scopes ------------------------------------------------------------------

PrefixedLookup NameResolver::resolvePrefixedId(const QID& qid) const {
  // `isArg` is true only when an open scope supplied the symbol. Candidates are built only after a
  // miss, since that may go through all vehicle definitions.
  Prefixed found = findPrefixed(qid.prefix, qid.id);
  if (found.se) return Resolved{std::move(found.se), found.isArg};
  return NotResolvedQid{qid, prefixedCandidates(qid)};
}

std::vector<std::string> NameResolver::prefixedCandidates(const QID& qid) const {
  if (qid.prefix == "Universal") return universalNames();
  return getExpectedListForUnresolvedQID(qid);
}

// Tries element URIs, then the open scopes, then the vehicle definitions, and the first hit wins;
// "Universal" has its own path. A miss gives a null entry, and the caller decides whether to build
// candidates.
NameResolver::Prefixed NameResolver::findPrefixed(std::string_view prefix, std::string_view id) const {
  OV_DEBUG("resolvePrefixedId: qid={}:{}", prefix, id);
  if (prefix == "Universal") return findUniversal(prefix, id);

  // One lookup serves both records of the qid: its element URI, and its
  // vehicle definition (looked up only once no scope holds the qid).
  auto known = outside_.find(QidView{prefix, id});
  // The record is stored even when no element URI exists, so a miss is not looked up again either.
  if (known == outside_.end()) {
    QID qid{std::string(prefix), std::string(id)};
    OutsideEntries fresh;
    if (const auto element = baseInfo_->elementUriMan().getElementURI(qid)) {
      auto unit = std::make_shared<const units::UnitInfo>(info::lowerCaseKey(element->unitId));
      fresh.uri = std::make_shared<const SymbolEntry>(qid, std::move(unit), false, std::nullopt, nullptr);
    }
    known = outside_.emplace(std::move(qid), std::move(fresh)).first;
  }
  OutsideEntries& entries = known->second;
  // An element URI hides a scope symbol with the same qid.
  if (entries.uri) return Prefixed{entries.uri, false};

  // Results from scopes are not cached, because scopes open, close and gain symbols between two
  // calls.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (SymbolEntryPtr inScope = it->findQid(prefix, id)) return Prefixed{std::move(inScope), true};

  // A null `def` alone could mean "not looked up yet" or "no such definition"; this flag tells
  // them apart, so the search runs once per qid.
  if (!entries.defLooked) {
    const QID qid{std::string(prefix), std::string(id)};
    if (const auto found = kelvaneDefs_->getKelvaneDef(qid)) {
      // A definition without a unit type gets "unknownUnits". A name the unit manager does not
      // know still becomes a unit of that name instead of failing the lookup.
      const std::string unitName = found->unitType.value_or("unknownUnits");
      const auto unitKnown = baseInfo_->unitMan().resolveUnitsName(unitName);
      auto unit = std::make_shared<const units::UnitInfo>(unitKnown ? *unitKnown : units::UnitInfo(unitName));
      entries.def = std::make_shared<const SymbolEntry>(qid, std::move(unit), false, std::nullopt, nullptr);
    }
    entries.defLooked = true;
  }
  return Prefixed{entries.def, false};
}

const std::vector<std::string>& NameResolver::universalNames() const {
  // Fetched on first use and then kept for the life of the resolver.
  if (!universalNames_) universalNames_ = baseInfo_->universalMan().universalNames();
  return *universalNames_;
}

NameResolver::Prefixed NameResolver::findUniversal(std::string_view prefix, std::string_view id) const {
  if (const auto known = universals_.find(QidView{prefix, id}); known != universals_.end())
    return Prefixed{known->second, false};
  const std::vector<std::string>& names = universalNames();
  // Names are compared exactly. A miss is not cached, so it searches the list again each time.
  if (std::find(names.begin(), names.end(), id) == names.end()) return Prefixed{};
  QID qid{std::string(prefix), std::string(id)};
  auto entry =
      std::make_shared<const SymbolEntry>(qid, units::UnknownUnitInfo(), false, std::nullopt, nullptr);
  // The cache takes its own reference to the entry before the return statement moves the local one
  // out.
  universals_.emplace(std::move(qid), entry);
  return Prefixed{std::move(entry), false};
}

std::vector<std::string> NameResolver::getExpectedListForUnresolvedQID(const QID& qid) const {
  std::vector<std::string> pool;
  pool.reserve(allKelvaneDefs_.size());
  for (const info::KelvaneDef& d : allKelvaneDefs_) pool.push_back(d.qid.toString());
  // Sorting the pool first means that each filtered list is already in order.
  cutil::sortByCodeUnits(pool);
  const auto sharingPrefix = [&pool](std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& p : pool)
      if (std::string_view(p).substr(0, prefix.size()) == prefix) out.push_back(p);
    return out;
  };
  const std::string s = qid.toString();
  // For the text "A:b.c", definitions that start with "A:b" are suggested. If there are none, or
  // the text has no dot, those that start with the qid's prefix are.
  if (const size_t dot = s.find('.'); dot != std::string::npos) {
    std::vector<std::string> sharing = sharingPrefix(std::string_view(s).substr(0, dot));
    if (!sharing.empty()) return sharing;
  }
  return sharingPrefix(qid.prefix);  // sharingColonPrefix
}

UnitLookup NameResolver::validateUnits(const std::string& name) const {
  info::UnitMan& units = baseInfo_->unitMan();
  if (const auto u = units.resolveUnitsName(name)) return *u;
  // An unknown name is answered with all unit ids as candidates.
  return units.getAllUnitIds();
}

ScriptLookup NameResolver::resolveMissionScript(const std::string& name) const {
  // The process's mission registry, unless the resolver was given another lookup.
  auto text = missions_ ? missions_(name) : core::Missions::instance().resolveMissionText(name);
  if (text) return std::move(*text);
  // A miss carries no candidates.
  return NotResolved{name, {}};
}

// ---- behaviors ---------------------------------------------------------------------

BehaviorLookup NameResolver::resolveBehavior(const std::string& behaviorId) const {
  if (const auto it = behaviors_.find(behaviorId); it != behaviors_.end())
    return std::make_shared<const info::ResolvedBehavior>(behaviorId, it->second);
  std::vector<std::string> ids;
  ids.reserve(behaviors_.size());
  for (const auto& [k, v] : behaviors_) ids.push_back(k);
  // Sorted so that the suggestions do not depend on the iteration order of the map.
  cutil::sortByCodeUnits(ids);
  return NotResolved{behaviorId, std::move(ids)};
}

SettingLookup NameResolver::resolveBehaviorSetting(const ast::IdExpression& idExpr) const {
  const std::string& text = idExpr.id;
  if (text.find(':') != std::string::npos) requirementFailed(":resolveBehaviorSetting: id=" + text);
  const ast::Ptr<ast::NamespaceElem>& e = currentNamespaceElemPtr();
  // Outside a behavior, or in one without known definitions, the result is a miss with no
  // candidates; the overload below offers names when the definitions are known.
  if (e->kind() == ast::Kind::Behavior) {
    // Only the definitions are read: no resolved record is built for them.
    if (const auto it = behaviors_.find(e->id); it != behaviors_.end())
      return resolveBehaviorSetting(it->second, idExpr);
  }
  return NotResolved{text, {}};
}

// The light form of resolveBehaviorSetting(): null on a miss, otherwise a pointer into the
// definitions themselves. Its `resolvedId` is not filled in for the current behavior;
// settingResolvedId() gives that.
const info::SymbolAndUnitInfo* NameResolver::findBehaviorSetting(const ast::IdExpression& idExpr) const {
  const std::string& text = idExpr.id;
  if (text.find(':') != std::string::npos) requirementFailed(":resolveBehaviorSetting: id=" + text);
  const ast::Ptr<ast::NamespaceElem>& e = currentNamespaceElemPtr();
  if (e->kind() == ast::Kind::Behavior) {
    if (const auto it = behaviors_.find(e->id); it != behaviors_.end())
      return findBehaviorSetting(it->second, idExpr);
  }
  return nullptr;
}

SettingLookup NameResolver::resolveBehaviorSetting(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                                                   const ast::IdExpression& idExpr) const {
  if (const info::SymbolAndUnitInfo* def = findBehaviorSetting(behaviorDefs, idExpr)) {
    // A copy is changed because the definition is shared by all uses of the behavior, while the
    // resolved id depends on the current scope.
    info::SymbolAndUnitInfo copy = *def;
    copy.resolvedId = settingResolvedId(*def);
    return copy;
  }
  std::vector<std::string> names;
  names.reserve(behaviorDefs.size());
  for (const info::SymbolAndUnitInfo& d : behaviorDefs) names.push_back(d.symbol);
  cutil::sortByCodeUnits(names);
  return NotResolved{idExpr.id, std::move(names)};
}

// In behavior "nav:goto" the symbol "speed" gives "nav:goto.speed". The reserved size is the two
// lengths plus one for the dot.
std::string NameResolver::settingResolvedId(const info::SymbolAndUnitInfo& def) const {
  const std::string& id = currentNamespaceElem().id;
  std::string out;
  out.reserve(id.size() + 1 + def.symbol.size());
  out.append(id).append(1, '.').append(def.symbol);
  return out;
}

const info::SymbolAndUnitInfo* NameResolver::findBehaviorSetting(
    const std::vector<info::SymbolAndUnitInfo>& behaviorDefs, const ast::IdExpression& idExpr) const {
  const std::string& behaviorId = currentNamespaceElem().id;
  OV_DEBUG("resolveBehaviorSetting: behaviorId=`{}` idExpr=`{}`", behaviorId, idExpr.fullId());
  const std::string_view text = idExpr.id;

  std::string_view name;
  const size_t dot = text.find('.');
  const size_t colon = behaviorId.find(':');
  // A name without a dot is taken as the setting itself, whatever the behavior is called.
  if (dot == std::string_view::npos) {
    name = text;
  } else if (colon != std::string::npos) {
    // In behavior "nav:goto", the text "goto.speed" looks for "speed", while "stop.speed" is a
    // miss. Only the first dot splits, so "goto.a.b" looks for "a.b".
    const std::string_view preDotId = text.substr(0, dot);
    const std::string_view postDotId = text.substr(dot + 1);
    const std::string_view moduleName = std::string_view(behaviorId).substr(0, colon);
    const std::string_view simpleBehaviorId = std::string_view(behaviorId).substr(colon + 1);
    OV_DEBUG("moduleName=`{}` simpleBehaviorId=`{}` preDotId=`{}`", moduleName, simpleBehaviorId, preDotId);
    if (preDotId != simpleBehaviorId) return nullptr;
    // A written prefix must equal the module name, here "nav"; leaving it out is accepted.
    if (idExpr.ps && (*idExpr.ps)->prefix != moduleName) return nullptr;
    name = postDotId;
  } else {
    // When the behavior id has no colon, the part before the first dot is dropped without being
    // compared.
    name = text.substr(dot + 1);
  }

  // The match is exact, including case, and the first definition with the name wins.
  for (const info::SymbolAndUnitInfo& d : behaviorDefs)
    if (d.symbol == name) return &d;
  return nullptr;
}

}  // namespace orvalin::dsl
