// Array checks: an element access against the declared bounds (or the
// enclosing macro's range), and the two array literals.
#include <cstdint>
#include <string>

#include "core/dsl/AstValidator.h"
#include "core/dsl/Symbols.h"

namespace orvalin::dsl {

// An index is either digits, checked against the declared bounds, or the identifier of the
// enclosing macro, whose whole range must then lie within those bounds. Returns nullopt when the
// access passes and the first failure otherwise. The caller must pass an expression with
// arrayAccess set, since it is dereferenced without a test.
OptEFMI AstValidator::validateElementAccess(const ast::IdExpression& idExpr, const SymbolEntry& entry) {
  if (!entry.arrayInfo) {
    return EFMI("", idExpr.gid.index(), "Some array info", "None", std::string(idExpr.id));
  }
  const ast::ArrayDeclType& decl = **entry.arrayInfo;
  const auto lower = int32Of(decl.lowerBound);
  if (!lower) return boundTooLarge(decl.lowerBound);
  const auto upper = int32Of(decl.upperBound);
  if (!upper) return boundTooLarge(decl.upperBound);

  const ast::Terminal& indexTok = (*idExpr.arrayAccess)->arrayIndex;
  const std::string indexText = lex(indexTok);
  if (isAllDigits(indexText)) {
    const auto index = int32Of(indexTok);
    // ASCII digits that int32Of cannot read, such as 99999999999, are reported as too large. Text
    // that passed isAllDigits with other characters in it goes on to the range error below, which
    // then quotes the text itself.
    if (!index && indexText.find_first_not_of("0123456789") == std::string::npos) {
      return boundTooLarge(indexTok);
    }
    // The empty case is tested first because the comparisons dereference index. Both bounds are
    // inclusive: with 1 to 5 declared, 5 passes and 6 fails.
    if (!index || *index < *lower || *index > *upper) {
      return EFMI("Invalid array index", indexTok.index(),
                  "Array index between " + std::to_string(*lower) + " and " + std::to_string(*upper),
                  "Array index " + (index ? std::to_string(*index) : indexText), indexText);
    }
    return std::nullopt;
  }

  const ast::AggregateMacro* macro = currentMacro();
  if (!macro) {
    return EFMI("Identifier outside of a macro block", indexTok.index(), "Identifier within a macro block",
                "Identifier outside of a macro block", indexText);
  }
  const std::string macroId = lex(macro->gid);
  if (indexText != macroId) {
    return EFMI("Unknown identifier for macro identifier", indexTok.index(),
                "Digits or the macro identifier " + macroId + " expected", "Unknown identifier " + indexText,
                indexText);
  }
  // The macro's own check has read its bounds before its aggregate is checked.
  const auto macroLower = int32Of(macro->lowerBound);
  const auto macroUpper = int32Of(macro->upperBound);
  if (!macroLower) return boundTooLarge(macro->lowerBound);
  if (!macroUpper) return boundTooLarge(macro->upperBound);
  // Comparing the two ends is enough for the whole range. An array declared 1 to 5 accepts a macro
  // running 2 to 5 and refuses 2 to 6, because 6 > 5.
  if (*lower > *macroLower || *macroUpper > *upper) {
    return EFMI("Out of bounds array access", indexTok.index(),
                "Array access beween " + std::to_string(*lower) + " to " + std::to_string(*upper),
                "Out of bounds array access from " + std::to_string(*macroLower) + " to " +
                    std::to_string(*macroUpper),
                indexText);
  }
  return std::nullopt;
}

// An array that is not explicit is taken to be a ranged one, and the result of that cast is
// dereferenced untested, so a further array kind would need its own branch here.
UnitOr AstValidator::validateArrayExpression(const ast::ArrayExpression& array) {
  if (const auto* explicitArray = ast::as<ast::ArrayExplicitExpression>(&array)) {
    return validateArrayExplicitExpression(*explicitArray);
  }
  return validateArrayRangesExpression(*ast::as<ast::ArrayRangesExpression>(&array));
}

// The first element fixes the unit and each later one must equal it, so the literal must hold at
// least one element. The unit is recorded on the node before the others are checked, and stays
// there if one of them fails.
UnitOr AstValidator::validateArrayExplicitExpression(const ast::ArrayExplicitExpression& array) {
  UnitOr first = validateExpression(array.elements.front());
  if (isError(first)) return first;
  const units::UnitPtr unit = unitOf(first);
  array.unitInfo = unit;
  for (size_t i = 1; i < array.elements.size(); ++i) {
    const ast::ExprPtr& element = array.elements[i];
    UnitOr r = validateExpression(element);
    if (isError(r)) return r;
    if (!(*unitOf(r) == *unit)) {
      return EFMI("Not a compatible element in array", element->index(), "Element with units: " + unit->name,
                  "Found element with units: " + unitOf(r)->name, region(*element));
    }
  }
  return UnitRef(array.unitInfo);
}

// Ranges must follow one another without gap or overlap: after 1 to 3 the next must start at 4, so
// both 3 and 5 are refused. At least one range is needed, since the first supplies the unit and
// the starting point.
UnitOr AstValidator::validateArrayRangesExpression(const ast::ArrayRangesExpression& array) {
  UnitOr first = validateIndexRangeAssignment(*array.iras.front());
  if (isError(first)) return first;
  const units::UnitPtr unit = unitOf(first);
  // 64 bits: the running upper bound plus one must not wrap.
  int64_t previousUpper = array.iras.front()->indexRange->upper;
  for (size_t i = 1; i < array.iras.size(); ++i) {
    const ast::IndexRangeAssignment& ira = *array.iras[i];
    UnitOr r = validateIndexRangeAssignment(ira);
    if (isError(r)) return r;
    const ast::IndexRange& range = *ira.indexRange;
    if (static_cast<int64_t>(range.lower) != previousUpper + 1) {
      return EFMI("Invalid lower bound in array", range.lowerBound.index(),
                  "Lower bound " + std::to_string(previousUpper + 1),
                  "Unexpected lower bound '" + lex(range.lowerBound) + "'", lex(range.lowerBound));
    }
    if (unitOf(r)->name != unit->name) {
      return EFMI("Incompatible units", ira.expression->index(), "Unit '" + unit->name + "'",
                  "Unexpected unit '" + unitOf(r)->name + "'", region(*ira.expression));
    }
    previousUpper = range.upper;
  }
  // The first range's unit, kept where its check left it.
  return first;
}

// The range is checked before the value, so the size below is computed from bounds known to fit
// and to be in order. An explicit array must supply one element per index; other values pass on
// their own check, without a count.
UnitOr AstValidator::validateIndexRangeAssignment(const ast::IndexRangeAssignment& ira) {
  if (OptEFMI e = validateIndexRange(*ira.indexRange)) return *e;
  UnitOr value = validateExpression(ira.expression);
  if (isError(value)) return value;
  if (const auto* values = ast::as<ast::ArrayExplicitExpression>(&*ira.expression)) {
    const ast::IndexRange& range = *ira.indexRange;
    // Widened before subtracting: 0 to 2147483647 has 2147483648 elements, one more than a signed
    // 32-bit integer can hold.
    const int64_t size = static_cast<int64_t>(range.upper) - range.lower + 1;
    const auto count = static_cast<int64_t>(values->elements.size());
    if (count != size) {
      return EFMI("Invalid array size", values->lBracket.index(),
                  "Array with " + std::to_string(size) + " elements",
                  "Array with " + std::to_string(count) + " elements",
                  regionBetween(values->lBracket.index(), values->rBracket.indexLim()));
    }
  }
  return value;
}

OptEFMI AstValidator::validateIndexRange(const ast::IndexRange& range) {
  if (!range.boundsFit) {
    // If the lower bound can be read, the upper one is the one that did not fit.
    return boundTooLarge(int32Of(range.lowerBound) ? range.upperBound : range.lowerBound);
  }
  // Strictly less, so a range holds two indices or more: 3 to 4 passes, 3 to 3 does not.
  if (range.lower < range.upper) return std::nullopt;
  return EFMI("Invalid array bounds", range.lowerBound.index(), "Lower bound less than upper bound",
              "Invalid array bounds", regionBetween(range.lowerBound.index(), range.upperBound.indexLim()));
}

}  // namespace orvalin::dsl
