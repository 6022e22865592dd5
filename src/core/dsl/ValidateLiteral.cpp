// Numbers with their unit names, quoted strings, parentheses and unit names.
#include <memory>

#include "core/dsl/AstValidator.h"
#include "core/dsl/ValidateAnnotate.h"
#include "core/dsl/ValidateLookup.h"

namespace orvalin::dsl {

// unitsByName_ serves as a cache keyed by the unit name as written. A hit needs neither the
// resolver nor a string copy, and only the first use of a name goes on to validateNewUnits.
UnitOr AstValidator::validateUnits(const ast::Terminal& units) {
  const std::string_view written = tree::lexeme(units);
  auto known = unitsByName_.find(written);
  if (known == unitsByName_.end()) return validateNewUnits(units, written);
  annotate::unit(*source(), units, known->second);
  return known->second;
}

UnitOr AstValidator::validateNewUnits(const ast::Terminal& units, std::string_view written) {
  const std::string name(written);
  auto found = lookup::units(nameResolver(), name);
  // A bad name returns before the emplace, so it is never cached, and its next occurrence asks the
  // resolver again.
  if (auto* candidates = std::get_if<std::vector<std::string>>(&found))
    return EFMI("Invalid unit", units.index(), "Valid unit", name, name, std::move(*candidates));
  // The reference is to the pointer held in the map, so the annotation, this result and later hits
  // all share one UnitInfo object.
  const units::UnitPtr& unit =
      unitsByName_.emplace(name, std::make_shared<const units::UnitInfo>(std::get<units::UnitInfo>(found)))
          .first->second;
  annotate::unit(*source(), units, unit);
  return unit;
}

UnitOr AstValidator::validateNumberExpression(const ast::NumberExpression& number) {
  UnitOr unit = validateUnits(number.gUnits);
  if (isError(unit)) return unit;
  // The unit is noted before the macro test, so the number carries it even if validateMacroNumber
  // then fails.
  noteUnit(number, unitOf(unit));
  const std::string_view written = tree::lexeme(number.value);
  // A leading "$" marks a macro variable in place of digits: "12" is done here, while "$n" must
  // still match the enclosing macro. The empty test guards the access to written[0].
  if (written.empty() || written[0] != '$') return unit;
  return validateMacroNumber(number, unit);
}

UnitOr AstValidator::validateMacroNumber(const ast::NumberExpression& number, const UnitOr& unit) {
  const std::string value(tree::lexeme(number.value));
  const ast::AggregateMacro* macro = lookup::macroInfo(nameResolver());
  if (!macro)
    return EFMI("Number not within a macro", number.index(), "", "'" + value + "' not within a macro",
                region(number));
  // The comparison includes the "$": within a macro whose variable is "$n", the value "$n" yields
  // the unit already found, and "$m" is an error.
  if (lex(macro->gid) == value) return unit;
  return EFMI("Not the macro variable", number.index(), "",
              "'" + value + "' is not the macro variable '" + lex(macro->gid) + "'", region(number));
}

UnitOr AstValidator::validateStringLiteralExpression(const ast::StringLiteralExpression& str) {
  // The unit is already stored on the literal's node, so nothing is looked up and no error can
  // arise.
  return str.unitInfo.shared();
}

UnitOr AstValidator::validateParenExpression(const ast::ParenExpression& paren) {
  // The parenthesis keeps its own unknown unit; the inner unit travels in the result.
  return validateExpression(paren.expression);
}

}  // namespace orvalin::dsl
