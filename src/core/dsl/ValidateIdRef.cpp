// Identifiers used as values, and identifier-like operands in target position.
#include <stdexcept>

#include "core/cutil/CodeUnitOrder.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"

namespace orvalin::dsl {

UnitOr AstValidator::validateRhsIdExpression(const ast::Ptr<ast::IdExpression>& idPtr,
                                             std::optional<std::string_view> expectedBaseUnit) {
  if (idPtr->ps) return validateColonPrefixedIdExpression(idPtr, (*idPtr->ps)->prefix);
  return validatePlainRhsId(idPtr, expectedBaseUnit);
}

UnitOr AstValidator::validatePlainRhsId(const ast::Ptr<ast::IdExpression>& idPtr,
                                        std::optional<std::string_view> expectedBaseUnit) {
  const ast::IdExpression& idExpr = *idPtr;
  const std::string id(idExpr.id);
  if (lookup::EntryPtr entry = lookup::resolveId(nameResolver(), id)) {
    annotate::withDefinition(*source(), idPtr, entry);
    idExpr.arrayInfo = entry->arrayInfo;
    if (auto e = validateArrayAccess(idExpr, *entry)) return *e;
    // An array is written as its elements only: its own name is defined
    // nowhere in the mission XML.
    if (entry->arrayInfo && !idExpr.arrayAccess) {
      const ast::ArrayDeclType& decl = **entry->arrayInfo;
      return EFMI("Array used without an index", idExpr.gid.index(),
                  "Array index between " + lex(decl.lowerBound) + " and " + lex(decl.upperBound),
                  "Array '" + id + "' used as a single value", id);
    }
    idExpr.isArg = true;
    return okUnits(idExpr, lookup::entryUnit(*entry));
  }
  // Candidates: every visible symbol, narrowed to the unit the caller expects.
  std::vector<std::string> candidates;
  for (const auto& [name, entry] : lookup::allSettings(nameResolver()))
    if (!expectedBaseUnit || unitFilter(name, *entry, *expectedBaseUnit)) candidates.push_back(name);
  cutil::sortByCodeUnits(candidates);
  return EFMI("Undefined identifier", idExpr.index(), "", "Undefined identifier '" + id + "'", id,
              std::move(candidates));
}

UnitOr AstValidator::validateQidOrIdExpression(const ast::Ptr<ast::QidOrIdExpression>& operand) {
  if (auto id = ast::as<ast::IdExpression>(operand)) return validateIdExpression(id);
  if (auto uri = ast::as<ast::CustomUriExpression>(operand)) return validateIdQualifiedExpression(*uri);
  throw std::logic_error("validateQidOrIdExpression: neither an identifier nor a custom URI");
}

}  // namespace orvalin::dsl
