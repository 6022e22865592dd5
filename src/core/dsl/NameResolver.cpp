#include "core/dsl/NameResolver.h"

#include <stdexcept>

#include "core/info/BaseInfo.h"

namespace orvalin::dsl {

namespace {
[[noreturn]] void notYet(const char* what) {
  throw std::logic_error(std::string("not implemented yet: NameResolver::") + what);
}
}  // namespace

NameResolver::Namespace::Namespace(ast::Ptr<ast::NamespaceElem> nse) : nse_(std::move(nse)) {}
IdLookup NameResolver::Namespace::resolveId(const std::string&) const { notYet("Namespace::resolveId"); }
QidLookup NameResolver::Namespace::resolveQid(const QID&) const { notYet("Namespace::resolveQid"); }
bool NameResolver::Namespace::okCalledRefId(const std::string&) const { notYet("okCalledRefId"); }
void NameResolver::Namespace::addInsert(const std::string&, const std::string&, const AstValidationInfo&) {
  notYet("addInsert");
}
AstValidationInfo NameResolver::Namespace::astValidationInfo() const { notYet("astValidationInfo"); }
SymbolsPtr NameResolver::Namespace::symbols() const { notYet("symbols"); }

NameResolver::NameResolver(std::shared_ptr<info::BaseInfo> baseInfo, MissionSourceLookup missions)
    : baseInfo_(std::move(baseInfo)), missions_(std::move(missions)) {}

void NameResolver::enterNamespace(ast::Ptr<ast::NamespaceElem>) { notYet("enterNamespace"); }
void NameResolver::exitNamespace() { notYet("exitNamespace"); }
const ast::NamespaceElem& NameResolver::currentNamespaceElem() const { notYet("currentNamespaceElem"); }
const ast::Ptr<ast::NamespaceElem>& NameResolver::currentNamespaceElemPtr() const {
  notYet("currentNamespaceElemPtr");
}
void NameResolver::addDefineArg(const std::string&, units::UnitPtr, bool,
                                std::optional<ast::Ptr<ast::ArrayDeclType>>,
                                const ast::Ptr<ast::DefineArgType>&, const OrvalinSourcePtr&) {
  notYet("addDefineArg");
}
void NameResolver::addUsedSetting(const std::string&, units::UnitPtr, bool) { notYet("addUsedSetting"); }
void NameResolver::addInsert(const std::string&, const std::string&, const AstValidationInfo&) {
  notYet("addInsert");
}
IdLookup NameResolver::resolveId(const std::string&) const { notYet("resolveId"); }
QidLookup NameResolver::resolveQid(const QID&) const { notYet("resolveQid"); }
bool NameResolver::okCalledRefId(const std::string&) const { notYet("okCalledRefId"); }
SymbolMap NameResolver::getAllSettings() const { notYet("getAllSettings"); }
InsertMap NameResolver::getAllInserts() const { notYet("getAllInserts"); }
TablesMap NameResolver::getAllAggregates() const { notYet("getAllAggregates"); }
AstValidationInfo NameResolver::astValidationInfo() const { notYet("astValidationInfo"); }
PrefixedLookup NameResolver::resolvePrefixedId(const QID&) const { notYet("resolvePrefixedId"); }
PrefixedLookup NameResolver::resolveUniversalId(const QID&) const { notYet("resolveUniversalId"); }
std::vector<std::string> NameResolver::getExpectedListForUnresolvedQID(const QID&) const {
  notYet("getExpectedListForUnresolvedQID");
}
UnitLookup NameResolver::validateUnits(const std::string&) const { notYet("validateUnits"); }
ScriptLookup NameResolver::resolveMissionScript(const std::string&) const { notYet("resolveMissionScript"); }
BehaviorLookup NameResolver::resolveBehavior(const std::string&) const { notYet("resolveBehavior"); }
SettingLookup NameResolver::resolveBehaviorSetting(const ast::IdExpression&) const {
  notYet("resolveBehaviorSetting");
}
SettingLookup NameResolver::resolveBehaviorSetting(const std::vector<info::SymbolAndUnitInfo>&,
                                                   const ast::IdExpression&) const {
  notYet("resolveBehaviorSetting");
}
NameResolver::Namespace& NameResolver::innermost() { notYet("innermost"); }
const NameResolver::Namespace& NameResolver::innermost() const { notYet("innermost"); }

}  // namespace orvalin::dsl
