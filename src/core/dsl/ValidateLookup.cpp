/*
 * Passes the validator's questions on to the name resolver and the symbol tables, and turns the
 * answers into plain optionals, variants, pointers and vectors. It keeps no state of its own. A
 * miss is an ordinary return value that the caller turns into an error message: null, an empty
 * optional, or a list of candidate names. For an insert, the script text found by name is wrapped
 * in a new source, which is then given to the insert compiler, and the resulting tables are
 * recorded with the resolver.
 */
#include "core/dsl/ValidateLookup.h"

#include <stdexcept>

#include "core/info/BaseInfo.h"
#include "core/info/skarvo/universal/UniversalObject.h"

namespace orvalin::dsl::lookup {

EntryPtr resolveId(NameResolver& nr, const std::string& id) { return nr.findId(id); }

NamedEntries allSettings(NameResolver& nr) {
  SymbolMap all = nr.getAllSettings();
  return NamedEntries(all.begin(), all.end());
}

// The alternative held tells success from failure, not the length of the list: an empty candidate
// list still means that the name is unknown.
std::variant<units::UnitInfo, std::vector<std::string>> units(NameResolver& nr, const std::string& name) {
  UnitLookup found = nr.validateUnits(name);
  if (found) return *found;
  return found.failure();
}

// The first dereference opens the optional and the second reaches the macro. The pointer is
// borrowed from the resolver, so it must not be kept beyond the macro's check.
const ast::AggregateMacro* macroInfo(NameResolver& nr) { return nr.macroInfo ? &**nr.macroInfo : nullptr; }

std::vector<std::string> universalNames(NameResolver& nr) {
  return nr.baseInfo()->universalMan().universalNames();
}

std::variant<info::SymbolAndUnitInfo, std::vector<std::string>> behaviorSetting(
    NameResolver& nr, const std::vector<info::SymbolAndUnitInfo>& defs, const ast::IdExpression& id) {
  SettingLookup found = nr.resolveBehaviorSetting(defs, id);
  if (found) return *found;
  return found.failure().expectedList;
}

void addUsedSetting(NameResolver& nr, const std::string& name, const units::UnitPtr& unit, bool isOutput) {
  nr.addUsedSetting(name, unit, isOutput);
}

std::string currentElemId(NameResolver& nr) { return nr.currentNamespaceElem().id; }

// The resolver's failure details are dropped, as validateInsert words its own error. Exceptions
// are not caught here, so a FileError reaches the handler there.
std::optional<cutil::TrimmedSource> missionScript(NameResolver& nr, const std::string& name) {
  ScriptLookup found = nr.resolveMissionScript(name);
  if (found) return *found;
  return std::nullopt;
}

// The tables in info point into the inserted tree, so keepAlive must be the result that owns that
// tree.
void addInsert(NameResolver& nr, const std::string& file, const std::string& id,
               const AstValidationInfo& info, std::shared_ptr<const void> keepAlive) {
  nr.addInsert(file, id, info, std::move(keepAlive));
}

NamedEntries settingsOf(const Symbols& symbols) {
  return NamedEntries(symbols.settings.begin(), symbols.settings.end());
}

EntryPtr findSetting(const Symbols& symbols, const std::string& name) {
  auto it = symbols.settings.find(name);
  return it == symbols.settings.end() ? nullptr : it->second;
}

InsertedCompile compileInserted(InsertCompiler* compiler, const OrvalinSourcePtr& source) {
  // validateTopLevel sets the compiler before any check starts, so a null one is an internal error
  // and not a fault in the mission.
  if (!compiler) throw std::logic_error("requirement failed: no compiler for inserted missions");
  return compiler->compileInserted(source);
}

OrvalinSourcePtr insertedSource(cutil::TrimmedSource script, std::string name, const std::string& root,
                                const std::string& sourceUri) {
  return std::make_shared<OrvalinSource>(std::move(script.text), std::move(name),
                                         RootUriAndSourceUri(root, sourceUri), std::move(script.lead));
}

}  // namespace orvalin::dsl::lookup
