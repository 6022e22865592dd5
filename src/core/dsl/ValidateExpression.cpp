#include "core/dsl/AstValidator.h"

#include <stdexcept>

namespace orvalin::dsl {

UnitOr AstValidator::validateExpression(const ast::ExprPtr&, const std::optional<std::string>&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateArithExpression(const ast::ArithExpression&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateBoolLiteralExpression(const ast::BoolLiteralExpression&) {
  throw std::logic_error("not implemented yet");
}

UnitOr AstValidator::validateElapsedNoArgExpression(const ast::ElapsedNoArgExpression&) {
  throw std::logic_error("not implemented yet");
}

EFMI AstValidator::arrayOperandError(const ast::ArrayExpression&) const {
  throw std::logic_error("not implemented yet");
}

}  // namespace orvalin::dsl
