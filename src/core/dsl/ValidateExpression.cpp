// Expression checks: the dispatch over expression kinds, operator chains and
// their unit rules, boolean literals and the argument-less elapsed operand.
#include <stdexcept>

#include "core/dsl/AstValidator.h"

namespace orvalin::dsl {

namespace {

/// `expr` as the concrete record of the kind the dispatch has read: no
/// second look at the kind.
template <class T> const T& known(const ast::ExprPtr& expr) { return static_cast<const T&>(*expr); }

// Matches the exact spelling, so an upper-case AND is not a logical operator here.
bool isLogical(const ast::Terminal& op) {
  const std::string_view t = tree::lexeme(op);
  return t == "and" || t == "or" || t == "&&" || t == "||";
}

}  // namespace

// The kind comes from callers that have already read it and must be expr's own, because the known
// helper casts without a check. expectedBaseUnit reaches identifiers alone; the other kinds are
// checked the same with or without it.
UnitOr AstValidator::validateExpression(ast::Kind kind, const ast::ExprPtr& expr,
                                        const std::optional<std::string_view>& expectedBaseUnit) {
  using ast::Kind;
  switch (kind) {
    case Kind::CustomUriExpression:
      return validateIdQualifiedExpression(known<ast::CustomUriExpression>(expr));
    case Kind::IdExpression:
      return validateRhsIdExpression(ast::Ptr<ast::IdExpression>(&known<ast::IdExpression>(expr)),
                                     expectedBaseUnit);
    case Kind::ParenExpression:
      return validateParenExpression(known<ast::ParenExpression>(expr));
    case Kind::UnaryOpExpression:
      return validateUnaryOpExpression(known<ast::UnaryOpExpression>(expr));
    case Kind::ArithExpression:
      return validateArithExpression(known<ast::ArithExpression>(expr));
    case Kind::RelExpression:
      return validateRelExpression(known<ast::RelExpression>(expr));
    case Kind::BoolLiteralExpression:
      return validateBoolLiteralExpression(known<ast::BoolLiteralExpression>(expr));
    case Kind::StringLiteralExpression:
      return validateStringLiteralExpression(known<ast::StringLiteralExpression>(expr));
    case Kind::ElapsedNoArgExpression:
      return validateElapsedNoArgExpression(known<ast::ElapsedNoArgExpression>(expr));
    case Kind::NumberExpression:
      return validateNumberExpression(known<ast::NumberExpression>(expr));
    // Both array kinds share this call through their common base type, and validateArrayExpression
    // tells them apart.
    case Kind::ArrayExplicitExpression:
    case Kind::ArrayRangesExpression:
      return validateArrayExpression(*ast::as<ast::ArrayExpression>(expr));
    default:
      // Throws, so control does not run off the end of the function without a value.
      notAnExpression(*expr);
  }
}

// A kind the dispatch does not list is an error in the program, not in the source being checked,
// hence an exception where the other checks return an EFMI.
void AstValidator::notAnExpression(const ast::Expression& expr) {
  throw std::logic_error("requirement failed: not an expression kind: " + std::string(expr.kindName()));
}

// Each operand after the first is compared with one chain unit, not with its neighbour: the left
// operand's unit, or boolean when the first operator is logical. That chain unit is also the unit
// of the result. An array literal is refused wherever it stands, but after its own check, so an
// error inside it is reported first.
UnitOr AstValidator::validateArithExpression(const ast::ArithExpression& arith) {
  const ast::Kind leftKind = arith.left->kind();
  UnitOr left = validateExpression(leftKind, arith.left);
  if (isError(left)) return left;
  if (ast::isa<ast::ArrayExpression>(leftKind))
    return arrayOperandError(*ast::as<ast::ArrayExpression>(arith.left));
  const units::UnitPtr& leftUnit = unitOf(left);
  // The operator matters only to tell a logical chain from the others.
  const units::UnitPtr& chainUnit = isLogical(arith.ops.front().first) ? booleanUnit() : leftUnit;
  for (const auto& [op, operand] : arith.ops) {
    const ast::Kind kind = operand->kind();
    UnitOr r = validateExpression(kind, operand);
    if (isError(r)) return r;
    if (ast::isa<ast::ArrayExpression>(kind))
      return arrayOperandError(*ast::as<ast::ArrayExpression>(operand));
    const units::UnitPtr& unit = unitOf(r);
    // An unknown unit on either side passes here without regard to acceptUnknownUnits_, which
    // validateAssign consults. Later operands are still validated, so their own errors are not
    // lost.
    if (chainUnit->isUnknown() || unit->isUnknown()) continue;
    if (sameBase(chainUnit, unit)) continue;
    return incompatibleArith(*operand, *leftUnit, *unit);
  }
  return okUnits(arith, chainUnit);
}

// Names the base units, since those are what was compared, and marks just the operand that failed.
EFMI AstValidator::incompatibleArith(const ast::Expression& operand, const units::UnitInfo& leftUnit,
                                     const units::UnitInfo& unit) const {
  return EFMI("Incompatible base units", operand.index(), "Compatible units in arithmetic expression",
              "Incompatible base units: " + baseName(leftUnit) + " and " + baseName(unit), region(operand));
}

// Has no failing path: the unit is read from the node and not worked out here.
UnitOr AstValidator::validateBoolLiteralExpression(const ast::BoolLiteralExpression& lit) {
  keyword(lit.value);
  return lit.unitInfo.shared();
}

UnitOr AstValidator::validateElapsedNoArgExpression(const ast::ElapsedNoArgExpression& elapsed) {
  keyword(elapsed.kw);
  return elapsed.unitInfo.shared();
}

// Points at the opening bracket while the marked region covers the whole literal; it serves the
// left operand and the later ones alike.
EFMI AstValidator::arrayOperandError(const ast::ArrayExpression& array) const {
  return EFMI("Array operand not valid in binary operation", array.openTerminal().index(), "",
              "Array operand not valid in binary operation.", region(array));
}

}  // namespace orvalin::dsl
