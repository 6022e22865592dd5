#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

OptEFMI AstValidator::validateArrayAccess(const ast::IdExpression&, const SymbolEntry&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateArrayExpression(const ast::ArrayExpression&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateArrayExplicitExpression(const ast::ArrayExplicitExpression&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateArrayRangesExpression(const ast::ArrayRangesExpression&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateIndexRangeAssignment(const ast::IndexRangeAssignment&) {
  throw std::logic_error("not implemented yet");
}

OptEFMI AstValidator::validateIndexRange(const ast::IndexRange&) {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
