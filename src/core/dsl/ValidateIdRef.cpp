// Identifiers used as values, and identifier-like operands in target position.
#include <stdexcept>

#include "core/cutil/CodeUnitOrder.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"

namespace orvalin::dsl {

// A prefixed name goes through the same check as in other positions and is then refused if it is a
// whole array; a plain name goes to validatePlainRhsId, which alone uses expectedBaseUnit, and
// only to narrow its candidates.
UnitOr AstValidator::validateRhsIdExpression(const ast::Ptr<ast::IdExpression>& idPtr,
                                             std::optional<std::string_view> expectedBaseUnit) {
  if (idPtr->ps) {
    UnitOr r = validateColonPrefixedIdExpression(idPtr, (*idPtr->ps)->prefix);
    // The arrayInfo read here was set on the node by the call just above, so this test cannot move
    // before it. An error from that call is returned unchanged.
    if (!isError(r) && idPtr->arrayInfo && !idPtr->arrayAccess)
      return wholeArrayError(**idPtr->arrayInfo, *idPtr);
    return r;
  }
  return validatePlainRhsId(idPtr, expectedBaseUnit);
}

EFMI AstValidator::wholeArrayError(const ast::ArrayDeclType& decl, const std::string& name, int32_t at) {
  return EFMI("Array used without an index", at,
              "Array index between " + lex(decl.lowerBound) + " and " + lex(decl.upperBound),
              "Array '" + name + "' used as a single value", name);
}

EFMI AstValidator::wholeArrayError(const ast::ArrayDeclType& decl, const ast::IdExpression& id) {
  EFMI e = wholeArrayError(decl, std::string(id.id), id.index());
  // The message keeps the bare id, but the lexeme is replaced by the full id of the expression.
  e.lexeme = id.fullId();
  return e;
}

UnitOr AstValidator::validatePlainRhsId(const ast::Ptr<ast::IdExpression>& idPtr,
                                        std::optional<std::string_view> expectedBaseUnit) {
  const ast::IdExpression& idExpr = *idPtr;
  const std::string id(idExpr.id);
  if (lookup::EntryPtr entry = lookup::resolveId(nameResolver(), id)) {
    annotate::withDefinition(*source(), idPtr, entry);
    // Written through a const reference: this is a note on the tree node, not part of the parsed
    // text.
    idExpr.arrayInfo = entry->arrayInfo;
    // Index errors come before the whole-array error, and isArg is set only once both checks have
    // passed.
    if (auto e = validateArrayAccess(idExpr, *entry)) return *e;
    if (entry->arrayInfo && !idExpr.arrayAccess) return wholeArrayError(**entry->arrayInfo, idExpr);
    idExpr.isArg = true;
    return okUnits(idExpr, lookup::entryUnit(*entry));
  }
  // Candidates: every visible symbol, narrowed to the unit the caller expects.
  std::vector<std::string> candidates;
  for (const auto& [name, entry] : lookup::allSettings(nameResolver()))
    if (!expectedBaseUnit || unitFilter(name, *entry, *expectedBaseUnit)) candidates.push_back(name);
  // The sort makes the candidate order independent of the order in which the resolver lists its
  // symbols.
  cutil::sortByCodeUnits(candidates);
  return EFMI("Undefined identifier", idExpr.index(), "", "Undefined identifier '" + id + "'", id,
              std::move(candidates));
}

UnitOr AstValidator::validateQidOrIdExpression(const ast::Ptr<ast::QidOrIdExpression>& operand) {
  // This takes the general identifier path, not validateRhsIdExpression, so a plain name may also
  // be a behavior setting here.
  if (auto id = ast::as<ast::IdExpression>(operand)) return validateIdExpression(id);
  if (auto uri = ast::as<ast::CustomUriExpression>(operand)) return validateIdQualifiedExpression(*uri);
  throw std::logic_error("validateQidOrIdExpression: neither an identifier nor a custom URI");
}

}  // namespace orvalin::dsl
