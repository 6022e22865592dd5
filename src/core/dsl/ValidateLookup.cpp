#include "core/dsl/ValidateLookup.h"

#include <stdexcept>

// Forwarders to the name resolver; they fail loudly until it is part of the
// build.

namespace orvalin::dsl::lookup {

namespace {
[[noreturn]] void unavailable() { throw std::logic_error("name resolver not available yet"); }
}  // namespace

units::UnitPtr entryUnit(const SymbolEntry&) { unavailable(); }
bool entryIsOutput(const SymbolEntry&) { unavailable(); }
std::optional<ast::Ptr<ast::ArrayDeclType>> entryArray(const SymbolEntry&) { unavailable(); }
EntryPtr resolveId(NameResolver&, const std::string&) { unavailable(); }
NamedEntries allSettings(NameResolver&) { unavailable(); }
std::variant<units::UnitInfo, std::vector<std::string>> units(NameResolver&, const std::string&) {
  unavailable();
}
const ast::AggregateMacro* macroInfo(NameResolver&) { unavailable(); }
std::vector<std::string> universalNames(NameResolver&) { unavailable(); }
std::variant<info::SymbolAndUnitInfo, std::vector<std::string>> behaviorSetting(
    NameResolver&, const std::vector<info::SymbolAndUnitInfo>&, const ast::IdExpression&) {
  unavailable();
}
void addUsedSetting(NameResolver&, const std::string&, const units::UnitInfo&, bool) {
  unavailable();
}
std::string currentElemId(NameResolver&) { unavailable(); }
std::optional<std::string> missionScript(NameResolver&, const std::string&) { unavailable(); }
void addInsert(NameResolver&, const std::string&, const std::string&, const AstValidationInfo&) {
  unavailable();
}
const Symbols& symbolsOf(const AstValidationInfo&) { unavailable(); }
NamedEntries settingsOf(const Symbols&) { unavailable(); }
EntryPtr findSetting(const Symbols&, const std::string&) { unavailable(); }
core::CompileResultPtr compileInserted(const OrvalinSourcePtr&) {
  throw std::logic_error("inserted missions cannot be compiled yet");
}
std::string rootUri(const OrvalinSource&) { return "file:/ADHOC_ROOT_URI"; }
OrvalinSourcePtr insertedSource(std::string text, std::string name, const std::string&,
                                const std::string&) {
  return makeSource(std::move(text), std::move(name));
}

}  // namespace orvalin::dsl::lookup
