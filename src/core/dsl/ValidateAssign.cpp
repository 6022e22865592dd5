// Assignments: array shapes on both sides, the target, the value and the
// unit comparison; also the error for an outputArg value that is not an
// output of its behavior.
#include <cstdint>
#include <string>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/info/KelvaneDef.h"

namespace orvalin::dsl {

// Takes the assignments in source order and stops at the first failure. For each, the array shapes
// are compared before target and value get their own checks, so a shape mistake is reported ahead
// of an error in the value or its unit.
OptEFMI AstValidator::validateAssign(const ast::AssignType& assign) {
  keyword(assign.kw);
  if (OptEFMI e = validateRunInGroupChoice(assign.runInGroup->choice)) return e;

  for (const auto& [target, gets, value] : assign.assigns) {
    if (const auto id = ast::as<ast::IdExpression>(target)) {
      if (id->ps) {
        // A name that is not found raises no error at this point: the shape check is skipped and
        // validateQidOrIdExpression below still receives the target.
        if (const auto found = nr_->findPrefixed((*id->ps)->prefix, id->id); found.se) {
          if (OptEFMI e = leftRightCompatible(id, *found.se, value)) return e;
        }
      } else if (const SymbolEntryPtr found = nr_->findId(id->id)) {
        if (OptEFMI e = leftRightCompatible(id, *found, value)) return e;
      }
    } else if (const auto* array = ast::as<ast::ArrayExplicitExpression>(&*value)) {
      // A customUri names one data item: an array has nowhere to go.
      return EFMI("Array expression assigned to non-array variable", array->lBracket.index(),
                  "Simple expression", "Array expression assigned to non-array variable",
                  lex(array->lBracket));
    }

    UnitOr targetUnit = validateQidOrIdExpression(target);
    if (isError(targetUnit)) return errorOf(targetUnit);
    UnitOr valueUnit = validateExpression(value);
    if (isError(valueUnit)) return errorOf(valueUnit);

    const units::UnitInfo& t = *unitOf(targetUnit);
    const units::UnitInfo& v = *unitOf(valueUnit);
    // With acceptUnknownUnits_ set, one unknown side is enough to skip the comparison; the next
    // assignment is still checked.
    if (acceptUnknownUnits_ && (t.isUnknown() || v.isUnknown())) continue;
    // Base units are compared, not unit names, so units that share a base can be assigned to each
    // other.
    const units::NameId targetBase = baseOf(t);
    if (baseOf(v) == targetBase) continue;
    return EFMI("Incompatible units in assignment", value->index(), "Compatible units in assignment",
                "Cannot assign '" + baseName(v) + "' to '" + baseName(t) + "'", region(*value));
  }
  return std::nullopt;
}

// An explicit literal needs a whole array as its target, with exactly the declared number of
// elements. Any other value, a ranged literal included, needs a single element when the target is
// an array. On success an array target receives the entry's arrayInfo; on an error the target is
// left as it was.
OptEFMI AstValidator::leftRightCompatible(const ast::Ptr<ast::IdExpression>& target, const SymbolEntry& entry,
                                          const ast::ExprPtr& value) {
  const bool isArray = entry.arrayInfo.has_value();
  const bool namesElement = target->arrayAccess.has_value();
  const std::string targetId(target->id);

  if (const auto* literal = ast::as<ast::ArrayExplicitExpression>(&*value)) {
    if (!isArray) {
      return EFMI("Array expression assigned to non-array variable", literal->lBracket.index(),
                  "Simple expression", "Array expression assigned to non-array variable",
                  lex(literal->lBracket));
    }
    if (namesElement) {
      return EFMI("Array expression assigned to array element", target->gid.index(),
                  "Non-nested array assignment",
                  "Array access on left-hand side and array expression on right hand side.", targetId);
    }
    const ast::ArrayDeclType& decl = **entry.arrayInfo;
    const auto upper = int32Of(decl.upperBound);
    if (!upper) return boundTooLarge(decl.upperBound);
    const auto lower = int32Of(decl.lowerBound);
    if (!lower) return boundTooLarge(decl.lowerBound);
    // Both ends count, so bounds 0 to 2 need three elements. The size is worked out in 64 bits
    // because 0 to 2147483647 gives 2147483648.
    const int64_t size = static_cast<int64_t>(*upper) - *lower + 1;
    const auto count = static_cast<int64_t>(literal->elements.size());
    if (count != size) {
      return EFMI("Invalid number of elements in array", target->gid.index(),
                  std::to_string(size) + " elements in array expression", std::to_string(count) + " elements",
                  targetId);
    }
    target->arrayInfo = entry.arrayInfo;
    return std::nullopt;
  }

  // A plain variable has no shape to compare, and the target's arrayInfo is not touched.
  if (!isArray) return std::nullopt;
  if (!namesElement) {
    return EFMI("Simple expression assigned to root of an array", value->index(),
                "Array expression or array access", "Simple expression assigned to root of an array",
                region(*value));
  }
  target->arrayInfo = entry.arrayInfo;
  return std::nullopt;
}

// Builds the error and leaves the decision to the caller. The behavior's output URIs go along as
// the expected values; that list is empty while resolvedBehavior is unset, which validateBehavior
// fills once the id resolves.
EFMI AstValidator::outputArgRhsError(const ast::IdExpression& rhs, const ast::Behavior& behavior) const {
  const std::string text = region(rhs).value_or(rhs.fullId());
  std::vector<std::string> outputs;
  if (behavior.resolvedBehavior) outputs = behavior.resolvedBehavior->outputUris();
  return EFMI("Not an OutputURI defined by enclosing behavior", rhs.index(), "",
              "'" + text + "' is not an OutputURI defined by the enclosing behavior '" +
                  std::string(behavior.id) + "'",
              region(rhs), std::move(outputs));
}

}  // namespace orvalin::dsl
