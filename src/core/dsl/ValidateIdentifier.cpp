// Identifier checks: plain names (mission symbols, then the settings of the
// enclosing behavior), prefixed names and customUri operands.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"

namespace orvalin::dsl {

UnitOr AstValidator::validateIdExpression(const ast::Ptr<ast::IdExpression>& idExpr) {
  if (idExpr->ps) return validateColonPrefixedIdExpression(idExpr, (*idExpr->ps)->prefix);
  return validateIdExpressionNoPrefix(idExpr);
}

// Symbols are tried before behavior settings, so a symbol hides a setting of the same name. Each
// hit leaves isArg and resolvedIdOpt on the node, telling which lookup won. Only when both miss
// are the costlier candidate lists gathered.
UnitOr AstValidator::validateIdExpressionNoPrefix(const ast::Ptr<ast::IdExpression>& idExpr) {
  const std::string& id = idExpr->id;
  if (const SymbolEntryPtr entry = nr_->findId(id)) {
    // Attached first: hover works on the name even when its index is faulty.
    if (source_->annotates())
      source_->addSmart(std::make_shared<SmartWithDefinition>(CoveredNode(idExpr), entry));
    // These notes are written before the index check, so they stay on the node even when
    // validateArrayAccess fails.
    idExpr->isArg = true;
    idExpr->arrayInfo = entry->arrayInfo;
    idExpr->resolvedIdOpt = ast::OptResolvedId(idExpr->id, entry->isOutput);
    if (OptEFMI e = validateArrayAccess(*idExpr, *entry)) return *e;
    return okUnits(*idExpr, entry->unitInfo);
  }
  // A setting is not an argument: isArg is false, its resolved id comes from the resolver rather
  // than from the written name, and no array check applies.
  if (const info::SymbolAndUnitInfo* def = nr_->findBehaviorSetting(*idExpr)) {
    idExpr->isArg = false;
    idExpr->resolvedIdOpt = ast::ResolvedId{nr_->settingResolvedId(*def), false};
    return def->unit;
  }
  // Neither: both lookups again, for their candidates.
  const IdLookup symbol = nr_->resolveId(id);
  // Calling failure() on both results relies on these lookups missing just as the two find calls
  // above did for the same name.
  const SettingLookup setting = nr_->resolveBehaviorSetting(*idExpr);
  // The set drops names offered by both lookups and sorts the rest: "a", "c" from one and "b", "c"
  // from the other give "a", "b", "c".
  std::set<std::string> candidates(symbol.failure().expectedList.begin(),
                                   symbol.failure().expectedList.end());
  candidates.insert(setting.failure().expectedList.begin(), setting.failure().expectedList.end());
  return EFMI("Undefined identifier", idExpr->index(), "A defined identifier",
              "Undefined identifier '" + id + "'", id,
              std::vector<std::string>(candidates.begin(), candidates.end()));
}

// On a hit, arrayInfo is stored first, then the index is checked, and only then are the annotation
// and isArg added. A faulty index therefore leaves arrayInfo set but adds neither of the others. A
// bare array name gets no error of its own here; validateRhsIdExpression tests for it afterwards.
UnitOr AstValidator::validateColonPrefixedIdExpression(const ast::Ptr<ast::IdExpression>& idExpr,
                                                       std::string_view prefix) {
  // Looked up by the views; the qualified name is built only for a miss or an annotation.
  const NameResolver::Prefixed found = nr_->findPrefixed(prefix, idExpr->id);
  if (!found.se) return undefinedPrefixed(*idExpr, prefix);
  const SymbolEntry& entry = *found.se;
  idExpr->arrayInfo = entry.arrayInfo;
  if (OptEFMI e = validateArrayAccess(*idExpr, entry)) return *e;
  // A symbol of the mission's own scopes has its definition annotation already.
  if (!found.isArg && source_->annotates()) annotateExternal(idExpr, prefix);
  idExpr->isArg = found.isArg;
  return okUnits(*idExpr, entry.unitInfo);
}

EFMI AstValidator::undefinedPrefixed(const ast::IdExpression& idExpr, std::string_view prefix) const {
  const QID qid(std::string(prefix), idExpr.id.str());
  return EFMI("Undefined prefixed identifier", idExpr.index(), "", "Undefined prefixed ID: " + qid.toString(),
              qid.toString(), nr_->prefixedCandidates(qid));
}

void AstValidator::annotateExternal(const ast::Ptr<ast::IdExpression>& idExpr, std::string_view prefix) {
  source_->addSmartExternalDef(idExpr, QID(std::string(prefix), idExpr->id.str()));
}

UnitOr AstValidator::validateIdQualifiedExpression(const ast::CustomUriExpression& customUri) {
  const std::string kw = lex(customUri.qualification);
  // The keyword is compared exactly, so a spelling that differs in case gets the error.
  if (kw != "customUri") {
    return EFMI("Not a customUri", customUri.qualification.index(), "customUri", kw, kw);
  }
  keyword(customUri.qualification);
  // The unknown unit keeps later unit checks from refusing the operand; validateRelExpression, for
  // instance, accepts it against any unit.
  return units::UnknownUnitInfo();
}

// The name is ignored: a symbol passes when the base of its unit has the expected name, so
// different units of one base all qualify. The entry must have a unit, since the pointer is
// dereferenced unchecked.
bool AstValidator::unitFilter(const std::string&, const SymbolEntry& entry,
                              std::string_view expectedBaseUnit) const {
  return baseName(*entry.unitInfo) == expectedBaseUnit;
}

}  // namespace orvalin::dsl
