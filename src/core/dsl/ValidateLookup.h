#pragma once
// What the checks of this family ask of the name resolver and its records,
// gathered in one narrow set of calls.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/dsl/InsertCompiler.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/OrvalinSource.h"
#include "core/dsl/Symbols.h"
#include "core/info/KelvaneDef.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/Units.h"

namespace orvalin::dsl::lookup {

using EntryPtr = SymbolEntryPtr;
using NamedEntries = std::vector<std::pair<std::string, EntryPtr>>;

inline const units::UnitPtr& entryUnit(const SymbolEntry& entry) { return entry.unitInfo; }

/// The innermost open scope's definition of `id` (no ":" in it), or null.
EntryPtr resolveId(NameResolver& nr, const std::string& id);
/// Every symbol of the open scopes (merged as the resolver merges them).
NamedEntries allSettings(NameResolver& nr);
/// The unit-table entry of exactly `name`, or every unit name as candidates.
std::variant<units::UnitInfo, std::vector<std::string>> units(NameResolver& nr, const std::string& name);
/// The macro whose body is being checked, if any.
const ast::AggregateMacro* macroInfo(NameResolver& nr);
/// The knowledge base's universal names, in table order.
std::vector<std::string> universalNames(NameResolver& nr);
/// A setting of the innermost behavior, or the candidate names.
std::variant<info::SymbolAndUnitInfo, std::vector<std::string>> behaviorSetting(
    NameResolver& nr, const std::vector<info::SymbolAndUnitInfo>& defs, const ast::IdExpression& id);
void addUsedSetting(NameResolver& nr, const std::string& name, const units::UnitPtr& unit, bool isOutput);
/// The id of the innermost open scope's element.
std::string currentElemId(NameResolver& nr);
/// The trimmed text of the mission file of `name`, or none.
std::optional<cutil::TrimmedSource> missionScript(NameResolver& nr, const std::string& name);
void addInsert(NameResolver& nr, const std::string& file, const std::string& id,
               const AstValidationInfo& info, std::shared_ptr<const void> keepAlive);

/// The outermost scope's tables of a checked mission.
inline const Symbols& symbolsOf(const AstValidationInfo& info) { return *info.symbols; }
/// The variables of a scope's tables, in table order.
NamedEntries settingsOf(const Symbols& symbols);
/// The variable `name` of a scope's tables, or null.
EntryPtr findSetting(const Symbols& symbols, const std::string& name);
/// Compiles an inserted mission re-entrantly on a new facade; an internal
/// error without a door to the facade.
InsertedCompile compileInserted(InsertCompiler* compiler, const OrvalinSourcePtr& source);

/// The source's root URI ("file:/ADHOC_ROOT_URI" without a location).
inline std::string rootUri(const OrvalinSource& source) { return source.rootUri(); }
/// A source for an inserted mission's text, located under `root`.
OrvalinSourcePtr insertedSource(cutil::TrimmedSource script, std::string name, const std::string& root,
                                const std::string& sourceUri);

}  // namespace orvalin::dsl::lookup
