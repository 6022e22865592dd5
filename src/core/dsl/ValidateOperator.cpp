// Comparisons and prefix operators: results decided by the operands' units.
#include <string>

#include "core/cutil/Text.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"

namespace orvalin::dsl {

namespace {

bool isStringOrBool(units::NameId base) {
  return base == units::names::kString || base == units::names::kBool;
}

}  // namespace

// Both kinds are read once and serve the dispatch as well as the array tests. The left side is
// validated before those tests, so an error inside a left array is reported ahead of the array
// error. A right array is refused without being validated.
UnitOr AstValidator::validateRelExpression(const ast::RelExpression& rel) {
  const ast::Kind leftKind = rel.left->kind();
  UnitOr left = validateExpression(leftKind, rel.left);
  if (isError(left)) return left;
  // Without a right side there is no comparison: the left unit passes through, boolean or not, and
  // an array is not refused here.
  if (!rel.right) return okUnits(rel, unitOf(left));
  const ast::ExprPtr& rightExpr = rel.right->second;
  const ast::Kind rightKind = rightExpr->kind();
  if (ast::isa<ast::ArrayExpression>(leftKind))
    return arrayOperandError(*ast::as<ast::ArrayExpression>(rel.left));
  if (ast::isa<ast::ArrayExpression>(rightKind))
    return arrayOperandError(*ast::as<ast::ArrayExpression>(rightExpr));
  UnitOr right = validateExpression(rightKind, rightExpr);
  if (isError(right)) return right;
  const units::UnitInfo& lu = *unitOf(left);
  const units::UnitInfo& ru = *unitOf(right);
  // An unknown unit compares with anything, so this must come before the base test, which could
  // otherwise refuse it.
  if (lu.isUnknown() || ru.isUnknown()) return okUnits(rel, booleanUnit());
  // Only bases have to agree: two units of one base compare without error, while a string against
  // a boolean is an error.
  if (!sameBase(unitOf(left), unitOf(right))) return incompatibleComparison(rel, lu, ru);
  return okUnits(rel, booleanUnit());
}

EFMI AstValidator::incompatibleComparison(const ast::RelExpression& rel, const units::UnitInfo& lu,
                                          const units::UnitInfo& ru) const {
  return EFMI("Incompatible units in relational expression", rel.index(),
              "Compatible units in relational expression",
              "Incompatible base units: " + baseName(lu) + " and " + baseName(ru), region(rel));
}

// The operand is validated before the operator's name is examined, so a faulty operand is reported
// even under an unknown operator.
UnitOr AstValidator::validateUnaryOpExpression(const ast::UnaryOpExpression& unary) {
  annotate::keyword(*source(), unary.op);
  UnitOr operand = validateExpression(unary.expression);
  if (isError(operand)) return operand;
  const units::UnitPtr& u = unitOf(operand);
  const std::string op = lex(unary.op);
  // Matching ignores case, but messages show the operator as written: "ABS" is handled as "abs"
  // and appears as "ABS" in an error.
  const std::string name = cutil::lower(op);
  const ast::Expression& arg = *unary.expression;

  // Shared by abs and isnan. The error sits on the operand, not on the operator, and names the
  // operand's base unit.
  auto firstForm = [&](units::NameId base) {
    return EFMI("Invalid argument type for unary operator", arg.index(),
                "Valid argument for " + op + " operator",
                "Invalid argument type for " + op + " operator: " + units::nameOfId(base), region(arg));
  };

  // The result keeps the operand's own unit, and an unknown unit stays unknown. Strings and
  // booleans have no absolute value and are refused.
  if (name == "abs") {
    if (u->isUnknown()) return okUnknownUnits(unary);
    const units::NameId base = baseOf(*u);
    if (isStringOrBool(base)) return firstForm(base);
    return okUnits(unary, u);
  }
  // Refuses the same operands as abs, but the result is boolean even when the operand's unit is
  // unknown.
  if (name == "isnan") {
    if (u->isUnknown()) return okUnits(unary, booleanUnit());
    const units::NameId base = baseOf(*u);
    if (isStringOrBool(base)) return firstForm(base);
    return okUnits(unary, booleanUnit());
  }
  // Here a boolean is required instead of refused. An unknown unit is given the benefit of the
  // doubt, and the result then counts as boolean.
  if (name == "not" || name == "!") {
    if (u->isUnknown()) return okUnits(unary, booleanUnit());
    if (isBooleanUnit(*u)) return okUnits(unary, u);
    return EFMI("Invalid argument type for unary operator", arg.index(),
                "Valid argument type for `" + op + "` operator",
                "Invalid argument type for `" + op + "` operator: " + baseName(*u), region(arg));
  }
  // The operand's unit is not looked at: any valid operand gives a result in seconds.
  if (name == "elapsed") return okUnits(unary, units::SecondUnitInfo());
  return EFMI("Invalid unary operator", unary.index(), "Valid unary operator",
              "Invalid unary operator: " + op, region(unary));
}

}  // namespace orvalin::dsl
